#pragma once
// The records of a listener's collections (favourite tracks and playlists),
// their stored and server JSON forms, and the owner of a stored collection.
//
// Readers are lenient: a bad playlist or outbox item is skipped, a value of
// the wrong type reads as absent, so one odd record never costs the user the
// rest of their collections. Writers produce exactly one form.

#include "features/auth/domain/auth_session.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace moravine {

// Stored or server data of the wrong shape.
class CollectionsFormatError : public std::runtime_error {
public:
    explicit CollectionsFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
};

// An argument that is not acceptable: `name` says which, `message` why,
// `value` is what was given.
class CollectionsArgumentError : public std::invalid_argument {
public:
    CollectionsArgumentError(QString name, QString message, QString value = {})
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()),
          name(std::move(name)), message(std::move(message)), value(std::move(value)) {}
    QString name;
    QString message;
    QString value;
};

// "Invalid collections outbox item."
extern const QString kInvalidOutboxItemMessage;

// The ISO-8601 UTC text of a time: YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z.
QString formatCollectionsTime(UtcTimestamp time);
// A date or date-time ("T" or a space between; optional fraction; "Z" or
// ±hh[:mm], local time without one), converted to UTC. Nothing otherwise.
std::optional<UtcTimestamp> parseCollectionsTime(const QString &text);

// The trimmed value; CollectionsArgumentError(name, "Must not be empty.",
// value) when it is blank.
QString requireCollectionsValue(const QString &value, const QString &name);

class Playlist {
public:
    QString id;
    QString name;
    QStringList trackIds;
    std::optional<UtcTimestamp> createdAt;
    std::optional<UtcTimestamp> updatedAt;

    // Keeps both times.
    Playlist copyWith(std::optional<QString> newId, std::optional<QString> newName = std::nullopt,
                      std::optional<QStringList> newTrackIds = std::nullopt) const;

    // Server ("track_ids", "created_at") or stored ("trackIds", "createdAt")
    // form. Throws CollectionsFormatError for a blank id or name.
    static Playlist fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QJsonObject toRemoteJson() const;

    // Same fields (the records themselves carry no identity in C++).
    friend bool operator==(const Playlist &, const Playlist &) = default;
};

class CollectionsSnapshot {
public:
    std::optional<qint64> revision;
    // Insertion order, no repeats.
    QStringList favoriteTrackIds;
    QList<Playlist> playlists;

    bool isEmpty() const { return favoriteTrackIds.isEmpty() && playlists.isEmpty(); }
    // Keeps the revision.
    CollectionsSnapshot copyWith(std::optional<QStringList> favorites,
                                 std::optional<QList<Playlist>> newPlaylists = std::nullopt) const;

    // Reads both the stored and the server form; never throws.
    static CollectionsSnapshot fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QJsonObject toRemoteImportJson() const;

    friend bool operator==(const CollectionsSnapshot &, const CollectionsSnapshot &) = default;
};

enum class CollectionsOutboxAction {
    addFavorite,
    removeFavorite,
    createPlaylist,
    renamePlaylist,
    deletePlaylist,
    addTrackToPlaylist,
    removeTrackFromPlaylist,
};

QString collectionsOutboxActionName(CollectionsOutboxAction action);
std::optional<CollectionsOutboxAction> collectionsOutboxActionFromName(const QString &name);

class CollectionsOutboxItem {
public:
    QString id;
    CollectionsOutboxAction action = CollectionsOutboxAction::addFavorite;
    UtcTimestamp createdAt;
    std::optional<QString> trackId;
    std::optional<QString> playlistId;
    std::optional<QString> playlistName;

    // Throws CollectionsFormatError(kInvalidOutboxItemMessage) for anything
    // but a well-formed item; missing action fields are allowed here.
    static CollectionsOutboxItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    friend bool operator==(const CollectionsOutboxItem &, const CollectionsOutboxItem &) = default;
};

// Everything stored for one owner.
class CollectionsCache {
public:
    CollectionsSnapshot snapshot;
    QList<CollectionsOutboxItem> outbox;
    bool legacyImported = true;
    std::optional<CollectionsSnapshot> legacyImportSnapshot;
    // Local playlist id -> the id the server gave it, in insertion order.
    QList<std::pair<QString, QString>> playlistIdMappings;

    CollectionsCache copyWith(std::optional<CollectionsSnapshot> newSnapshot,
                              std::optional<QList<CollectionsOutboxItem>> newOutbox = std::nullopt,
                              std::optional<bool> newLegacyImported = std::nullopt,
                              std::optional<QList<std::pair<QString, QString>>> newMappings = std::nullopt,
                              bool clearLegacyImportSnapshot = false) const;

    std::optional<QString> mappedPlaylistId(const QString &localId) const;

    static CollectionsCache fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    friend bool operator==(const CollectionsCache &, const CollectionsCache &) = default;
};

// The owner of a stored collection: signed out, or one user on one server.
class CollectionsScope {
public:
    QString serverBaseUrl;
    QString userName;
    bool authenticated = false;

    static CollectionsScope signedOut() { return {}; }
    // Throws CollectionsArgumentError("session", "Invalid auth session.")
    // when the base URL or the user name is blank.
    static CollectionsScope fromSession(const AuthSession &session);
    // The signed-out scope for none.
    static CollectionsScope forSession(const std::optional<AuthSession> &session);

    // "local" when signed out; else the unpadded base64url of
    // lower(base URL) + U+0000 + user name.
    QString storageKey() const;

    friend bool operator==(const CollectionsScope &, const CollectionsScope &) = default;
};

}  // namespace moravine
