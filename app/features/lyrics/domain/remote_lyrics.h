#pragma once
// The records of the server's lyric plug-in gateway (online lyric search),
// read leniently: a missing key or a null value takes the field's default,
// but a value of the wrong kind under a known key makes the whole reply
// invalid (RemoteLyricsFormatError), so a garbled reply is never taken for
// an empty one.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace moravine {

class RemoteLyricsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One match offered by a lyric provider.
struct RemoteLyricsCandidate {
    QString id;
    QString provider;
    QString title;
    QString artist;
    qint64 durationMs = 0;
    qint64 durationDeltaMs = 0;
    bool hasWord = false;
    double score = 0;

    static RemoteLyricsCandidate fromJson(const QJsonObject &json);
    bool operator==(const RemoteLyricsCandidate &) const = default;
};

// The lyrics applied to a track on the server.
struct AppliedExternalLyrics {
    QString source;
    QString remoteId;

    static AppliedExternalLyrics fromJson(const QJsonObject &json);
    bool operator==(const AppliedExternalLyrics &) const = default;
};

struct RemoteLyricsSearchResult {
    QList<RemoteLyricsCandidate> candidates;
    std::optional<AppliedExternalLyrics> applied;

    static RemoteLyricsSearchResult fromJson(const QJsonObject &json);
};

// A previewed lyric document.
struct RemoteLyricsDocument {
    QString source;
    bool instrumental = false;
    QString lrc;
    QString wordTimed;
    QString translatedLrc;
    QString romanizedLrc;
    bool hasWord = false;

    static RemoteLyricsDocument fromJson(const QJsonObject &json);
    QJsonObject toApplyBody() const;

    // The document's lines without time stamps: the word-timed text when it
    // has any, else the LRC; blank lines dropped; at most 60.
    QStringList previewLines() const;
    // What is kept when the document is taken as a track's lyrics: the
    // word-timed text (else the LRC), then the trimmed translation on the
    // following line(s).
    QString content() const;
    bool operator==(const RemoteLyricsDocument &) const = default;
};

// One lyric provider configured in the gateway.
struct LyricsPluginProvider {
    QString displayName;
    QString adapter = QStringLiteral("generic");
    QString healthStatus = QStringLiteral("unknown");

    static LyricsPluginProvider fromJson(const QJsonObject &json);
};

}  // namespace moravine
