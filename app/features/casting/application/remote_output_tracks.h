#pragma once
// What the remote outputs are sent of the local players: an audiobook chapter
// as a track, and the item the players are on now.

#include "features/audiobooks/domain/audiobook.h"
#include "library/domain/track.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class ProviderContainer;
class TracksApi;

// The chapter at `index` of the book as a track: the chapter's track id and
// title, the author (else the narrator, else the word for an audiobook) as artist, the book's
// title as album, the chapter's length in whole seconds, the book's cover.
Track audiobookChapterTrack(const AudiobookDetail &detail, int index);

// The music player's current track (the first of its queue when the index
// is outside it), else the audiobook player's chapter; none when neither
// has anything.
std::optional<Track> currentPlayerItem(ProviderContainer &container);

// The first track the server's search finds for `query` (trimmed, not
// empty); fails with RemoteOutputError naming the query when it finds none.
QCoro::Task<Track> firstSearchResult(std::shared_ptr<TracksApi> api, QString query);

// A failure of the program's own checks, shown as "Exception: <message>".
class RemoteOutputError : public std::runtime_error {
public:
    explicit RemoteOutputError(const QString &message)
        : std::runtime_error(QStringLiteral("Exception: %1").arg(message).toStdString()), _message(message) {}
    const QString &message() const { return _message; }
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString _message;
};

}  // namespace moravine
