#pragma once
// What the video management calls answer: the tracks a video is linked to,
// metadata candidates from the server's scraping sources and the result of a
// candidate search. A present "year" or "confidence" that is not a JSON
// number, or an "items" that is neither a list nor null, refuses the answer
// (MusicVideoReadError).

#include "library/domain/music_video.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

// The linked track as the server describes it.
struct MvLinkedTrackSummary {
    QString title;   // as sent
    QString artist;  // trimmed

    static MvLinkedTrackSummary fromJson(const QJsonObject &json);
};

struct MvLinkedTrack {
    QString trackId;
    bool isPrimary = false;
    QString matchSource = QStringLiteral("auto");
    std::optional<MvLinkedTrackSummary> track;

    bool isManual() const { return matchSource == QLatin1String("manual"); }

    static MvLinkedTrack fromJson(const QJsonObject &json);
};

// One metadata candidate of a scraping source.
struct MvCandidate {
    QString provider;
    QString title;
    QString artist;
    QString album;
    int year = 0;
    double confidence = 0.0;
    QString externalId;

    static MvCandidate fromJson(const QJsonObject &json);
    // All seven keys in order: provider, title, artist, album, year,
    // confidence, external_id (a missing year goes back as 0, a missing
    // confidence as 0.0).
    QByteArray toOrderedJson() const;
};

struct MvCandidateSearchResult {
    QList<MvCandidate> items;
    bool configured = false;  // the server has a scraping source

    static MvCandidateSearchResult fromJson(const QJsonObject &json);
};

}  // namespace moravine
