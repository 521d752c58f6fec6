#pragma once
// The two library clean-up tools of the plug-in centre:
//
// - duplicates: groups of tracks with the same artist and title, each with
//   the one track the chosen strategy keeps and the others proposed for
//   hiding;
// - encrypted files: tracks that cannot be played (another service's
//   encrypted formats, renamed containers, tracks players reported), with
//   the server's test decode, and the outcome of removing them.

#include "library/domain/track.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace moravine {

// "max_size" (the default), "min_size", "max_bitrate", "max_sample_rate".
const QStringList &duplicateStrategies();

struct DuplicateGroup {
    QString title;
    QString artist;
    Track keepTrack{QString(), QString(Track::untitledTitle)};
    QList<Track> duplicateTracks;
    static DuplicateGroup fromJson(const QJsonObject &json);
};

struct DuplicateScanResult {
    QString strategy;
    qint64 totalGroups = 0;
    qint64 totalDuplicateTracks = 0;
    QList<DuplicateGroup> groups;
    // `fractionalKeys`: the reply's keys whose number was written with a
    // fraction (strict::fractionalNumberKeys), refused as integers.
    static DuplicateScanResult fromJson(const QJsonObject &json, const QSet<QString> &fractionalKeys = {});
};

// A track read the app's way from a map that may lack an id (an empty map
// gives an untitled track without id).
Track duplicateTrackFromJson(const QJsonObject &json);

struct EncryptedTrack {
    QString id;
    QString title;
    QString artist;
    QString fileName;
    QString path;
    qint64 sizeBytes = 0;
    QString detectedFormat;
    QString formatDisplay;
    QString reason;
    QString probeVerified;  // "broken", "decodable", "unknown" or "" (not tested)
    qint64 reportedCount = 0;

    bool unconfirmed() const { return probeVerified == u"unknown"; }
    bool confirmedPlayable() const { return probeVerified == u"decodable"; }
    bool confirmedBroken() const { return probeVerified == u"broken"; }
    // The format is one of the known encrypted formats of other services.
    bool isDrmCertain() const;
    // Removing it loses nothing that plays: the test decode found it broken,
    // or it is a known encrypted format that was not tested.
    bool safelyDeletable() const;
    static EncryptedTrack fromJson(const QJsonObject &json);
};

struct EncryptedTrackScanResult {
    qint64 totalCount = 0;
    qint64 totalSizeBytes = 0;
    QList<EncryptedTrack> tracks;
    static EncryptedTrackScanResult fromJson(const QJsonObject &json);
};

struct EncryptedTrackPruneResult {
    qint64 prunedCount = 0;
    qint64 deletedFilesCount = 0;
    QStringList prunedIds;
    QStringList skippedIds;      // kept: the test decode plays them
    QStringList unconfirmedIds;  // kept: the server could not decide
    QHash<QString, QString> failures;  // file → why its deletion failed
    static EncryptedTrackPruneResult fromJson(const QJsonObject &json);
};

}  // namespace moravine
