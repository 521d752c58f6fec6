/*
 * Keeps saved lyrics in one in-memory map and mirrors that map to a JSON file. Both read() and
 * save() get the map from _entries(), which starts the load on first use and then hands out the
 * same shared pointer, so a saved entry is visible to readers before it is on disk. Saves pass
 * through the _writes queue, where a step inserts, trims to the limit and rewrites the whole
 * index. The object must be owned by a shared_ptr, because the coroutines hold on to it through
 * shared_from_this().
 */
#include "features/lyrics/data/online_lyrics_store.h"

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace moravine {

OnlineLyricsStore::OnlineLyricsStore(QString directory, BeforeReplaceHook beforeReplace)
    : _directory(std::move(directory)), _beforeReplace(std::move(beforeReplace)) {}

QString OnlineLyricsStore::indexPath() const { return _directory + QStringLiteral("/index.json"); }

QString OnlineLyricsStore::safeSegment(const QString &identity) {
    // With Unicode properties on, \s also matches spaces outside ASCII, such as the ideographic
    // space U+3000. A whole run gives one underscore: "a: b" becomes "a_b".
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\s]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString segment = identity;
    segment.replace(unsafe, QStringLiteral("_"));
    // Only a truly empty identity gets here; one made of blanks has already become "_".
    if (segment.isEmpty()) return QStringLiteral("default");
    // "." and ".." would name the store's own folder or its parent.
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) return QLatin1Char('_') + segment;
    return segment;
}

QString OnlineLyricsStore::directoryFor(const QString &baseDirectory, const QString &serverScopeId,
                                        const QString &stableUserId) {
    return baseDirectory + QStringLiteral("/moravine-online-lyrics/") + safeSegment(serverScopeId) + QLatin1Char('/') +
           safeSegment(stableUserId);
}

QString OnlineLyricsStore::defaultBaseDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QCoro::Task<std::shared_ptr<OnlineLyricsStore::EntryMap>> OnlineLyricsStore::_entries() {
    if (!_load) {
        // The completer must exist before _runLoad() starts, since that coroutine completes or
        // fails it through self->_load. Its presence also marks the load as started, which keeps
        // later callers from starting another.
        _load.emplace();
        std::shared_ptr<OnlineLyricsStore> self = shared_from_this();  // named: see read()
        _runLoad(self);
    }
    return _load->future();
}

QCoro::Task<void> OnlineLyricsStore::_runLoad(std::shared_ptr<OnlineLyricsStore> self) {
    try {
        auto entries = std::make_shared<EntryMap>();
        QFile file(self->indexPath());
        // A missing, unreadable or malformed index counts as empty.
        if (file.exists() && file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error == QJsonParseError::NoError && document.isObject()) {
                const QJsonObject index = document.object();
                for (auto it = index.begin(); it != index.end(); ++it) {
                    // Entries are keyed by their own trackId, not by the JSON key they were found
                    // under. A value that fromJson() rejects is skipped alone, and the next save
                    // then writes the index without it.
                    if (std::optional<OnlineLyricsOverride> entry = OnlineLyricsOverride::fromJson(it.value()))
                        entries->insert(entry->trackId, *entry);
                }
            }
        }
        self->_map = entries;
        self->_load->complete(entries);
    } catch (...) {
        // Not retried: this store object keeps failing until it is rebuilt.
        self->_load->fail(std::current_exception());
    }
    co_return;
}

namespace {
QCoro::Task<void> nothingToDo() { co_return; }
}  // namespace

// read() and save() are plain functions that hand named values on to the
// coroutines: g++ 12 destroys a temporary argument of a coroutine twice.
QCoro::Task<std::optional<OnlineLyricsOverride>> OnlineLyricsStore::read(QString trackId) {
    return _read(shared_from_this(), std::move(trackId));
}

QCoro::Task<std::optional<OnlineLyricsOverride>> OnlineLyricsStore::_read(std::shared_ptr<OnlineLyricsStore> self,
                                                                          QString trackId) {
    auto loadEntries = self->_entries();
    const std::shared_ptr<EntryMap> entries = co_await std::move(loadEntries);
    const auto it = entries->constFind(trackId);
    // Entries loaded from the file have not been through the check in save(), so blank content is
    // tested here too.
    if (it == entries->constEnd() || it->content.trimmed().isEmpty()) co_return std::nullopt;
    // Returns a copy. Nothing suspends between the lookup and this line, so no save can alter the
    // map while the iterator is in use.
    co_return *it;
}

QCoro::Task<void> OnlineLyricsStore::save(OnlineLyricsOverride entry) {
    // The limit is inclusive: content of exactly 262,144 units is stored. A refused entry raises
    // no error and leaves an earlier entry for the same track in place.
    if (entry.content.trimmed().isEmpty() || entry.content.size() > maxContentLength) return nothingToDo();
    auto self = shared_from_this();
    // The step may start after save() has returned, so the closure owns its copy of the entry and
    // keeps the store alive through self.
    return _writes.run<void>([self, entry = std::move(entry)]() { return _saveStep(self, entry); });
}

QCoro::Task<void> OnlineLyricsStore::_saveStep(std::shared_ptr<OnlineLyricsStore> self, OnlineLyricsOverride entry) {
    auto loadEntries = self->_entries();
    const std::shared_ptr<EntryMap> entries = co_await std::move(loadEntries);
    // Replaces an entry with the same id, so saving a track again does not grow the map.
    entries->insert(entry.trackId, entry);
    if (entries->size() > maxEntries) {
        // Sorts pointers rather than copies of the lyrics. With 201 entries, 201 - 200 = 1, so
        // just the one with the smallest savedAt goes.
        std::vector<const OnlineLyricsOverride *> byAge;
        byAge.reserve(entries->size());
        for (const OnlineLyricsOverride &e : std::as_const(*entries)) byAge.push_back(&e);
        std::sort(byAge.begin(), byAge.end(),
                  [](const OnlineLyricsOverride *a, const OnlineLyricsOverride *b) { return a->savedAt < b->savedAt; });
        // The ids are copied out before the first removal, because removing from the QHash can
        // invalidate the pointers in byAge.
        QStringList oldest;
        for (std::size_t i = 0; i < std::size_t(entries->size() - maxEntries); ++i) oldest.append(byAge[i]->trackId);
        for (const QString &id : oldest) entries->remove(id);
    }
    self->_writeIndex(*entries);
}

// Runs without suspending, so the map cannot change between being serialised and being written.
void OnlineLyricsStore::_writeIndex(const EntryMap &entries) const {
    if (!QDir().mkpath(_directory))
        throw OnlineLyricsStoreError("cannot create the online lyrics folder");
    QJsonObject index;
    for (const OnlineLyricsOverride &entry : entries) index.insert(entry.trackId, entry.toJson());
    const QByteArray bytes = QJsonDocument(index).toJson(QJsonDocument::Compact);

    // Declared outside the if so that the observer is still alive while writeFileAtomically()
    // runs; without a hook none is installed.
    std::optional<ScopedAtomicWriteStepObserver> hook;
    if (_beforeReplace)
        hook.emplace([this](AtomicWriteStep step, const QString &temporaryPath) {
            if (step == AtomicWriteStep::TemporarySynced) _beforeReplace(temporaryPath);
        });
    QString error;
    if (!writeFileAtomically(indexPath(), bytes, &error))
        throw OnlineLyricsStoreError("cannot write the online lyrics index: " + error.toStdString());
}

}  // namespace moravine
