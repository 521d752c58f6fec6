#pragma once
// The raw lyrics of one track as the server delivers them.

#include "features/lyrics/domain/parsed_lyrics.h"

#include <QJsonValue>
#include <QString>

namespace moravine {

struct Lyrics {
    // The track the lyrics belong to (the requested id, or the one the
    // server names).
    QString trackId;
    // The raw lyric document; empty when the track has no lyrics.
    QString content;

    // Reads the server's lyric reply for `requestedTrackId`: "track_id" (as
    // text) or the requested id, "content" when it is text. A reply that is
    // not a map counts as an empty map. "path" and "encoding", when present
    // and not null, must be texts: anything else throws LyricsFormatError.
    static Lyrics fromJson(const QString &requestedTrackId, const QJsonValue &reply);

    // Parses `content` again on every call; keep the result when it is
    // needed repeatedly.
    ParsedLyrics parsed() const { return ParsedLyrics::parse(content); }

    bool operator==(const Lyrics &other) const = default;
};

class LyricsFormatError : public std::exception {
public:
    explicit LyricsFormatError(QByteArray what) : _what(std::move(what)) {}
    const char *what() const noexcept override { return _what.constData(); }

private:
    QByteArray _what;
};

}  // namespace moravine
