/*
 * Turns the demo backends into one JSON object and back again. snapshot() reads whichever of the
 * auth, collection, library and audiobook backends are set, load() merges an object of the same
 * shape into them, and saveIfChanged() compares the serialised snapshot with _lastWritten to
 * decide whether to touch the disk. The keys in snapshot() and load() must stay in step, since a
 * key that load() does not read is gone after the next write. load() has to come before the first
 * save, which would otherwise replace the stored state with the fresh one.
 */
#include "support/fake_demo_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace moravine::test {

namespace {

// load() refuses a file with another number; a missing version reads as 0 and is refused too.
constexpr int kStateVersion = 1;

// Keeps the non-empty strings of an array in their order, duplicates included, so ["a", 3, "",
// "b"] gives a and b. A missing value gives an empty list.
QStringList stringsOf(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        if (item.isString() && !item.toString().isEmpty()) out << item.toString();
    return out;
}

}  // namespace

DemoServerState::DemoServerState(QString path, DemoServer demo) : _path(std::move(path)), _demo(std::move(demo)) {}

QJsonObject DemoServerState::snapshot() const {
    QJsonObject root{{QStringLiteral("version"), kStateVersion}};
    if (_demo.auth) {
        QJsonObject sessions;
        for (auto it = _demo.auth->sessions.cbegin(); it != _demo.auth->sessions.cend(); ++it) sessions.insert(it.key(), it.value());
        root.insert(QStringLiteral("sessions"), sessions);
    }
    if (_demo.collections) {
        const FakeCollection &shared = _demo.collections->of();
        QJsonObject collection = shared.toJson();
        collection.insert(QStringLiteral("next_playlist_number"), _demo.collections->nextPlaylistNumber);
        root.insert(QStringLiteral("collection"), collection);
    }
    if (_demo.library) {
        // Sorting gives the same set of hidden ids the same bytes whatever order values() returns,
        // so saveIfChanged() does not write for a mere reordering.
        QStringList hidden = _demo.library->hiddenIds().values();
        hidden.sort();
        root.insert(QStringLiteral("hidden_track_ids"), QJsonArray::fromStringList(hidden));
        QJsonObject edits;
        for (auto it = _demo.library->editedFields().cbegin(); it != _demo.library->editedFields().cend(); ++it)
            edits.insert(it.key(), it.value());
        root.insert(QStringLiteral("track_edits"), edits);
    }
    if (_demo.audiobooks) {
        QJsonObject titles;
        for (const FakeAudiobook &book : std::as_const(_demo.audiobooks->books))
            titles.insert(book.book.value(QLatin1String("id")).toString(), book.book.value(QLatin1String("title")));
        root.insert(QStringLiteral("book_titles"), titles);
    }
    return root;
}

bool DemoServerState::load(QString *error) {
    QFile file(_path);
    // _lastWritten stays empty on this path, so the first saveIfChanged() creates the file even
    // when nothing has changed.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Text that does not parse gives a document that is not an object, so this one test covers
    // broken JSON and a wrong version. It runs before any backend is touched.
    if (!document.isObject() || document.object().value(QLatin1String("version")).toInt() != kStateVersion) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a demo server state file");
        return false;
    }
    const QJsonObject root = document.object();
    if (_demo.auth) {
        const QJsonObject sessions = root.value(QLatin1String("sessions")).toObject();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            const QString userId = it.value().toString();
            // A stored session comes back only when its user is still among the demo's users.
            const bool known = std::any_of(_demo.auth->users.cbegin(), _demo.auth->users.cend(),
                                           [&](const FakeAuthUser &user) { return user.id == userId; });
            if (known && !it.key().isEmpty()) _demo.auth->sessions.insert(it.key(), userId);
        }
    }
    if (_demo.collections) {
        const QJsonObject collection = root.value(QLatin1String("collection")).toObject();
        FakeCollection &shared = _demo.collections->of();
        // The revision does not go backwards: 5 in the backend and 3 in the file stay 5.
        shared.revision = std::max<qint64>(shared.revision, collection.value(QLatin1String("revision")).toInteger());
        // Favourites and playlists are replaced, not merged, so those the backend started with are
        // gone after a load.
        shared.favorites = stringsOf(collection.value(QLatin1String("favorite_track_ids")));
        shared.playlists.clear();
        for (const QJsonValue &item : collection.value(QLatin1String("playlists")).toArray()) {
            const QJsonObject p = item.toObject();
            const QString id = p.value(QLatin1String("id")).toString();
            if (id.isEmpty()) continue;
            shared.playlists.append(
                FakePlaylist{id, p.value(QLatin1String("name")).toString(), stringsOf(p.value(QLatin1String("track_ids")))});
        }
        _demo.collections->nextPlaylistNumber =
            std::max(_demo.collections->nextPlaylistNumber, collection.value(QLatin1String("next_playlist_number")).toInt());
    }
    if (_demo.library)
        for (const QString &id : stringsOf(root.value(QLatin1String("hidden_track_ids"))))
            if (_demo.library->indexOf(id)) _demo.library->hide(id);
    if (_demo.library) {
        const QJsonObject edits = root.value(QLatin1String("track_edits")).toObject();
        for (auto it = edits.begin(); it != edits.end(); ++it)
            if (const std::optional<int> index = _demo.library->indexOf(it.key()); index && it.value().isObject())
                _demo.library->updateTrack(*index, it.value().toObject());
    }
    if (_demo.audiobooks) {
        const QJsonObject titles = root.value(QLatin1String("book_titles")).toObject();
        for (auto it = titles.begin(); it != titles.end(); ++it) {
            const QString title = it.value().toString().trimmed();
            if (FakeAudiobook *book = _demo.audiobooks->book(it.key()); book && !title.isEmpty())
                book->book.insert(QStringLiteral("title"), title);
        }
    }
    // Taken from the backends after the merge, not from the bytes read, so entries skipped above
    // do not cause a write by themselves.
    _lastWritten = QJsonDocument(snapshot()).toJson(QJsonDocument::Indented);
    return true;
}

bool DemoServerState::saveIfChanged(QString *error) {
    const QByteArray bytes = QJsonDocument(snapshot()).toJson(QJsonDocument::Indented);
    if (bytes == _lastWritten) return true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // Permissions are narrowed before any byte is written. On failure _lastWritten keeps its old
    // value, so the next call tries again.
    QSaveFile file(_path);
    // The file holds the demo account's session tokens: for its owner only.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    _lastWritten = bytes;
    return true;
}

}  // namespace moravine::test
