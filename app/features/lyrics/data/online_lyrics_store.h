#pragma once
// Lyrics kept on this device per server and user: when online lyrics are
// found for a track and the user wants them always, they are stored here
// instead of changing the server. The read path consults this store first
// while online lyrics are switched on.
//
// One JSON index per server and user,
//   <application data>/moravine-online-lyrics/<server>/<user>/index.json,
// an object from track id to entry (see OnlineLyricsOverride). Documents
// longer than 262,144 UTF-16 units or blank are not stored; after a save at
// most the 200 newest entries (by savedAt) remain.
//
// The index is loaded once per store object (concurrent first reads share
// the load); an unreadable or malformed index counts as empty and is
// rewritten by the next save. Saves run one at a time in call order; each
// writes the whole index to a temporary file in the same folder, flushed to
// disk, and renames it over index.json, so an interrupted write never leaves
// a half-written index. A failed save fails only its caller; the entry stays
// in memory and later saves still run.

#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "features/lyrics/domain/online_lyrics_override.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

class OnlineLyricsStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OnlineLyricsStore : public std::enable_shared_from_this<OnlineLyricsStore> {
public:
    static constexpr qsizetype maxContentLength = 262'144;
    static constexpr qsizetype maxEntries = 200;

    // Called with the temporary file's path after it is written and before
    // it replaces the index (tests use it to interrupt a save there).
    using BeforeReplaceHook = std::function<void(const QString &temporaryPath)>;

    explicit OnlineLyricsStore(QString directory, BeforeReplaceHook beforeReplace = {});

    const QString &directory() const { return _directory; }
    QString indexPath() const;

    // The track's entry when its content is not blank.
    QCoro::Task<std::optional<OnlineLyricsOverride>> read(QString trackId);
    // Completes when the entry is written (at once when it is not stored).
    QCoro::Task<void> save(OnlineLyricsOverride entry);

    // <base>/moravine-online-lyrics/<server segment>/<user segment>.
    static QString directoryFor(const QString &baseDirectory, const QString &serverScopeId,
                                const QString &stableUserId);
    // A server or user identity made safe as one folder name: every run of
    // \ / : * ? " < > | or white space becomes "_", an empty result
    // "default", and "." or ".." (which would name this or the parent
    // folder) get a leading "_".
    static QString safeSegment(const QString &identity);
    // The user's application data folder.
    static QString defaultBaseDirectory();

private:
    using EntryMap = QHash<QString, OnlineLyricsOverride>;

    QCoro::Task<std::shared_ptr<EntryMap>> _entries();
    static QCoro::Task<void> _runLoad(std::shared_ptr<OnlineLyricsStore> self);
    static QCoro::Task<std::optional<OnlineLyricsOverride>> _read(std::shared_ptr<OnlineLyricsStore> self,
                                                                  QString trackId);
    static QCoro::Task<void> _saveStep(std::shared_ptr<OnlineLyricsStore> self, OnlineLyricsOverride entry);
    void _writeIndex(const EntryMap &entries) const;

    QString _directory;
    BeforeReplaceHook _beforeReplace;
    std::shared_ptr<EntryMap> _map;
    std::optional<Completer<std::shared_ptr<EntryMap>>> _load;
    SerialQueue _writes{QStringLiteral("online_lyrics_store")};
};

}  // namespace moravine
