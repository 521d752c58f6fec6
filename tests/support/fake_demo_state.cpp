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

constexpr int kStateVersion = 1;

QStringList stringsOf(const QJsonValue &value) {
    QStringList out;
    for (const QJsonValue &item : value.toArray())
        if (item.isString() && !item.toString().isEmpty()) out << item.toString();
    return out;
}

}  // namespace

DemoServerState::DemoServerState(QString path, std::shared_ptr<FakeAuthBackend> auth,
                                 std::shared_ptr<FakeCollectionsBackend> collections,
                                 std::shared_ptr<DemoLibrary> library)
    : _path(std::move(path)), _auth(std::move(auth)), _collections(std::move(collections)),
      _library(std::move(library)) {}

QJsonObject DemoServerState::snapshot() const {
    QJsonObject root{{QStringLiteral("version"), kStateVersion}};
    if (_auth) {
        QJsonObject sessions;
        for (auto it = _auth->sessions.cbegin(); it != _auth->sessions.cend(); ++it) sessions.insert(it.key(), it.value());
        root.insert(QStringLiteral("sessions"), sessions);
    }
    if (_collections) {
        const FakeCollection &shared = _collections->of();
        QJsonObject collection = shared.toJson();
        collection.insert(QStringLiteral("next_playlist_number"), _collections->nextPlaylistNumber);
        root.insert(QStringLiteral("collection"), collection);
    }
    if (_library) {
        QStringList hidden = _library->hiddenIds().values();
        hidden.sort();
        root.insert(QStringLiteral("hidden_track_ids"), QJsonArray::fromStringList(hidden));
    }
    return root;
}

bool DemoServerState::load(QString *error) {
    QFile file(_path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (!document.isObject() || document.object().value(QLatin1String("version")).toInt() != kStateVersion) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("not a demo server state file");
        return false;
    }
    const QJsonObject root = document.object();
    if (_auth) {
        const QJsonObject sessions = root.value(QLatin1String("sessions")).toObject();
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            const QString userId = it.value().toString();
            const bool known = std::any_of(_auth->users.cbegin(), _auth->users.cend(),
                                           [&](const FakeAuthUser &user) { return user.id == userId; });
            if (known && !it.key().isEmpty()) _auth->sessions.insert(it.key(), userId);
        }
    }
    if (_collections) {
        const QJsonObject collection = root.value(QLatin1String("collection")).toObject();
        FakeCollection &shared = _collections->of();
        shared.revision = std::max<qint64>(shared.revision, collection.value(QLatin1String("revision")).toInteger());
        shared.favorites = stringsOf(collection.value(QLatin1String("favorite_track_ids")));
        shared.playlists.clear();
        for (const QJsonValue &item : collection.value(QLatin1String("playlists")).toArray()) {
            const QJsonObject p = item.toObject();
            const QString id = p.value(QLatin1String("id")).toString();
            if (id.isEmpty()) continue;
            shared.playlists.append(
                FakePlaylist{id, p.value(QLatin1String("name")).toString(), stringsOf(p.value(QLatin1String("track_ids")))});
        }
        _collections->nextPlaylistNumber =
            std::max(_collections->nextPlaylistNumber, collection.value(QLatin1String("next_playlist_number")).toInt());
    }
    if (_library)
        for (const QString &id : stringsOf(root.value(QLatin1String("hidden_track_ids"))))
            if (_library->indexOf(id)) _library->hide(id);
    _lastWritten = QJsonDocument(snapshot()).toJson(QJsonDocument::Indented);
    return true;
}

bool DemoServerState::saveIfChanged(QString *error) {
    const QByteArray bytes = QJsonDocument(snapshot()).toJson(QJsonDocument::Indented);
    if (bytes == _lastWritten) return true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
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
