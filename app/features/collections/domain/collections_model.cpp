/*
 * Turns collection records into JSON and back, and derives the key under which an owner's cache is
 * stored. Reading runs from CollectionsCache::fromJson down through the snapshots to playlists and
 * outbox items; those two lowest readers throw on a bad record, and the loops above them drop that
 * one record and go on. Writing has two forms: toJson uses camelCase keys for storage, while the
 * remote writers use snake_case and leave out "local:" track ids. Times pass through
 * formatCollectionsTime and parseCollectionsTime, so both must agree on the text form.
 */
#include "features/collections/domain/collections_model.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace moravine {

// A const at namespace scope is private to its file by default; the extern declaration in the
// included header is what lets other files link to this one.
const QString kInvalidOutboxItemMessage = QStringLiteral("Invalid collections outbox item.");

namespace {

// Texts of a JSON array, trimmed, blanks and repeats dropped (first kept);
// nothing for a value that is not an array.
QStringList distinctTexts(const QJsonValue &value) {
    QStringList result;
    if (!value.isArray()) return result;
    QSet<QString> seen;
    for (const QJsonValue &item : value.toArray()) {
        // A wrong item costs only itself: [" a ", 5, "", "a", "b"] gives ["a", "b"].
        if (!item.isString()) continue;
        const QString text = item.toString().trimmed();
        if (text.isEmpty() || seen.contains(text)) continue;
        // The set only answers the test for repeats; the order comes from the list.
        seen.insert(text);
        result << text;
    }
    return result;
}

// The first key whose value is neither absent nor null.
QJsonValue firstOf(const QJsonObject &json, QLatin1String first, QLatin1String second) {
    // Only an absent or null first key falls through to the second. An empty "track_ids" array is
    // a value, so it wins over a filled "trackIds".
    const QJsonValue value = json.value(first);
    if (!value.isUndefined() && !value.isNull()) return value;
    return json.value(second);
}

// A malformed time reads as absent, so a playlist with a bad date is kept without that date.
std::optional<UtcTimestamp> readTime(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return parseCollectionsTime(text);
}

// Blank text counts as absent, so a field that is set after reading holds at least one visible
// character.
std::optional<QString> optionalText(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Accepts a whole number or its decimal text: 7 and "7" both give 7, while 7.5 and "7.5" give
// nothing.
std::optional<qint64> readRevision(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        const qint64 whole = value.toInteger();
        // toInteger() yields 0 for a fraction or a number outside 64 bits, so 7.5 arrives here as
        // 0 and fails the comparison. Without it such a value would pass for revision 0.
        if (double(whole) != number) return std::nullopt;
        return whole;
    }
    if (value.isString()) {
        bool ok = false;
        // Text beyond the 64-bit range leaves ok false and ends as no revision.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok) return parsed;
    }
    return std::nullopt;
}

QJsonArray textArray(const QStringList &texts) { return QJsonArray::fromStringList(texts); }

// The ids the server may see: local files ("local:" + a path on this
// computer) stay on this device.
QJsonArray serverTrackIds(const QStringList &ids) {
    QJsonArray list;
    for (const QString &id : ids)
        if (!id.startsWith(QLatin1String("local:"))) list.append(id);
    return list;
}

}  // namespace

// Splits the count of microseconds into milliseconds, which QDateTime can print, and a rest of 0
// to 999 that is added as three more digits.
QString formatCollectionsTime(UtcTimestamp time) {
    const qint64 micros = time.time_since_epoch().count();
    // Rounds down for times before 1970 too, because plain division rounds towards zero and would
    // leave a negative rest. For -1: (-1 - 999) / 1000 = -1, the rest is -1 + 1000 = 999, and the
    // text ends in 23:59:59.999999.
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    const int extra = int(micros - millis * 1000);
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded with zeros to keep each digit in its place: 123 ms and 5 µs give ".123005". A rest of
    // 0 adds nothing, so whole milliseconds keep the short form.
    if (extra != 0) text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// Rewrites the accepted variants into one form step by step, checks the result against `shape`,
// and only then hands it to parseUtcTimestamp. "2024-05-01 08:30+02" becomes "2024-05-01T08:30+02"
// and then "2024-05-01T08:30+02:00".
std::optional<UtcTimestamp> parseCollectionsTime(const QString &input) {
    QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (dateOnly.match(text).hasMatch()) text += QStringLiteral("T00:00:00");
    // A space may stand for the "T"; an offset may be written without minutes.
    static const QRegularExpression spaced(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}) (\d{2}:))"));
    text.replace(spaced, QStringLiteral("\\1T\\2"));
    static const QRegularExpression shortOffset(QStringLiteral(R"(([+-]\d{2})$)"));
    static const QRegularExpression timePart(QStringLiteral(R"(T\d{2}:\d{2}(:\d{2}([.,]\d+)?)?[+-]\d{2}$)"));
    // timePart makes sure that the trailing sign and two digits follow a time, so that the end of
    // some other text is not taken for an offset.
    if (timePart.match(text).hasMatch()) text.replace(shortOffset, QStringLiteral("\\1:00"));
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}([.,]\d+)?)?(Z|[+-]\d{2}:?\d{2})?$)"));
    // This counts digits and separators but not ranges: a month of 13 passes here, and its fate is
    // left to parseUtcTimestamp.
    if (!shape.match(text).hasMatch()) return std::nullopt;
    return parseUtcTimestamp(text);
}

QString requireCollectionsValue(const QString &value, const QString &name) {
    const QString trimmed = value.trimmed();
    // The error carries the value as it was given, before trimming.
    if (trimmed.isEmpty()) throw CollectionsArgumentError(name, QStringLiteral("Must not be empty."), value);
    return trimmed;
}

// ---- Playlist ---------------------------------------------------------------

Playlist Playlist::copyWith(std::optional<QString> newId, std::optional<QString> newName,
                            std::optional<QStringList> newTrackIds) const {
    // An argument that is not given means "keep", so an empty text or list is a real new value and
    // replaces the old one. The new track ids are taken as they are; only fromJson drops repeats.
    Playlist copy = *this;
    if (newId) copy.id = *newId;
    if (newName) copy.name = *newName;
    if (newTrackIds) copy.trackIds = *newTrackIds;
    return copy;
}

Playlist Playlist::fromJson(const QJsonObject &json) {
    const QJsonValue id = json.value(QLatin1String("id"));
    if (!id.isString() || id.toString().trimmed().isEmpty())
        throw CollectionsFormatError(QStringLiteral("Playlist id must be a non-empty string."));
    const QJsonValue name = json.value(QLatin1String("name"));
    if (!name.isString() || name.toString().trimmed().isEmpty())
        throw CollectionsFormatError(QStringLiteral("Playlist name must be a non-empty string."));
    Playlist playlist;
    playlist.id = id.toString().trimmed();
    playlist.name = name.toString().trimmed();
    // The server's spelling is asked for first. A missing list gives a playlist without tracks,
    // not an error.
    playlist.trackIds = distinctTexts(firstOf(json, QLatin1String("track_ids"), QLatin1String("trackIds")));
    playlist.createdAt = readTime(firstOf(json, QLatin1String("created_at"), QLatin1String("createdAt")));
    playlist.updatedAt = readTime(firstOf(json, QLatin1String("updated_at"), QLatin1String("updatedAt")));
    return playlist;
}

// The stored form keeps "local:" track ids, unlike toRemoteJson. A time that is not set gets no
// key at all, and readTime turns that back into an unset time.
QJsonObject Playlist::toJson() const {
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                     {QStringLiteral("trackIds"), textArray(trackIds)}};
    if (createdAt) json.insert(QStringLiteral("createdAt"), formatCollectionsTime(*createdAt));
    if (updatedAt) json.insert(QStringLiteral("updatedAt"), formatCollectionsTime(*updatedAt));
    return json;
}

// A playlist holding nothing but local files is still sent, with its name and an empty
// "track_ids".
QJsonObject Playlist::toRemoteJson() const {
    QJsonObject json{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                     {QStringLiteral("track_ids"), serverTrackIds(trackIds)}};
    if (createdAt) json.insert(QStringLiteral("created_at"), formatCollectionsTime(*createdAt));
    if (updatedAt) json.insert(QStringLiteral("updated_at"), formatCollectionsTime(*updatedAt));
    return json;
}

// ---- CollectionsSnapshot ----------------------------------------------------

CollectionsSnapshot CollectionsSnapshot::copyWith(std::optional<QStringList> favorites,
                                                  std::optional<QList<Playlist>> newPlaylists) const {
    // A revision cannot be changed or cleared through this method; the caller has to set the field
    // on the copy.
    CollectionsSnapshot copy = *this;
    if (favorites) copy.favoriteTrackIds = *favorites;
    if (newPlaylists) copy.playlists = *newPlaylists;
    return copy;
}

CollectionsSnapshot CollectionsSnapshot::fromJson(const QJsonObject &json) {
    CollectionsSnapshot snapshot;
    snapshot.favoriteTrackIds =
        distinctTexts(firstOf(json, QLatin1String("favorite_track_ids"), QLatin1String("favoriteTrackIds")));
    const QJsonValue playlists = json.value(QLatin1String("playlists"));
    if (playlists.isArray()) {
        QSet<QString> seen;
        for (const QJsonValue &item : playlists.toArray()) {
            if (!item.isObject()) continue;
            try {
                Playlist playlist = Playlist::fromJson(item.toObject());
                // Ids are compared after trimming and the first playlist with an id wins. A
                // playlist that failed to parse never reaches this test, so it does not block a
                // later good one with the same id.
                if (seen.contains(playlist.id)) continue;
                // The id has to be noted before the next line moves the playlist away.
                seen.insert(playlist.id);
                snapshot.playlists << std::move(playlist);
            } catch (const CollectionsFormatError &) {
                // A bad playlist is skipped; the others stay.
            }
        }
    }
    snapshot.revision = readRevision(json.value(QLatin1String("revision")));
    return snapshot;
}

QJsonObject CollectionsSnapshot::toJson() const {
    QJsonObject json;
    if (revision) json.insert(QStringLiteral("revision"), *revision);
    json.insert(QStringLiteral("favoriteTrackIds"), textArray(favoriteTrackIds));
    QJsonArray list;
    for (const Playlist &playlist : playlists) list.append(playlist.toJson());
    json.insert(QStringLiteral("playlists"), list);
    return json;
}

QJsonObject CollectionsSnapshot::toRemoteImportJson() const {
    QJsonObject json;
    // A snapshot without a revision sends no "revision" key, rather than 0, which would be a real
    // revision.
    if (revision) json.insert(QStringLiteral("revision"), *revision);
    json.insert(QStringLiteral("favorite_track_ids"), serverTrackIds(favoriteTrackIds));
    QJsonArray list;
    for (const Playlist &playlist : playlists) list.append(playlist.toRemoteJson());
    json.insert(QStringLiteral("playlists"), list);
    return json;
}

// ---- Outbox items -----------------------------------------------------------

namespace {
// One table serves both directions, so a name that is written can be read back. The names are part
// of the stored data: after a rename, items already stored under the old name fail in fromJson and
// drop out of the outbox. A new enumerator needs a row here as well.
const QList<std::pair<CollectionsOutboxAction, QString>> &actionNames() {
    static const QList<std::pair<CollectionsOutboxAction, QString>> names{
        {CollectionsOutboxAction::addFavorite, QStringLiteral("addFavorite")},
        {CollectionsOutboxAction::removeFavorite, QStringLiteral("removeFavorite")},
        {CollectionsOutboxAction::createPlaylist, QStringLiteral("createPlaylist")},
        {CollectionsOutboxAction::renamePlaylist, QStringLiteral("renamePlaylist")},
        {CollectionsOutboxAction::deletePlaylist, QStringLiteral("deletePlaylist")},
        {CollectionsOutboxAction::addTrackToPlaylist, QStringLiteral("addTrackToPlaylist")},
        {CollectionsOutboxAction::removeTrackFromPlaylist, QStringLiteral("removeTrackFromPlaylist")},
    };
    return names;
}
}  // namespace

QString collectionsOutboxActionName(CollectionsOutboxAction action) {
    for (const auto &[value, name] : actionNames())
        if (value == action) return name;
    // Reached only for an action without a row in the table. An item written with this empty name
    // would be rejected when it is read again.
    return {};
}

// The match is exact, with no trimming and no change of case.
std::optional<CollectionsOutboxAction> collectionsOutboxActionFromName(const QString &name) {
    for (const auto &[value, known] : actionNames())
        if (known == name) return value;
    return std::nullopt;
}

CollectionsOutboxItem CollectionsOutboxItem::fromJson(const QJsonObject &json) {
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue action = json.value(QLatin1String("action"));
    const QJsonValue createdAt = json.value(QLatin1String("createdAt"));
    // The types are checked first, the contents after that; both failures throw the same message,
    // so a caller cannot tell them apart.
    if (!id.isString() || id.toString().trimmed().isEmpty() || !action.isString() || !createdAt.isString())
        throw CollectionsFormatError(kInvalidOutboxItemMessage);
    const auto kind = collectionsOutboxActionFromName(action.toString());
    const auto time = parseCollectionsTime(createdAt.toString());
    if (!kind || !time) throw CollectionsFormatError(kInvalidOutboxItemMessage);
    CollectionsOutboxItem item;
    item.id = id.toString().trimmed();
    item.action = *kind;
    item.createdAt = *time;
    // These three fields are read whatever the action is, and blank text counts as absent. Code
    // that carries out an item must therefore check for the fields its action needs.
    item.trackId = optionalText(json.value(QLatin1String("trackId")));
    item.playlistId = optionalText(json.value(QLatin1String("playlistId")));
    item.playlistName = optionalText(json.value(QLatin1String("playlistName")));
    return item;
}

QJsonObject CollectionsOutboxItem::toJson() const {
    QJsonObject json{{QStringLiteral("id"), id},
                     {QStringLiteral("action"), collectionsOutboxActionName(action)},
                     {QStringLiteral("createdAt"), formatCollectionsTime(createdAt)}};
    if (trackId) json.insert(QStringLiteral("trackId"), *trackId);
    if (playlistId) json.insert(QStringLiteral("playlistId"), *playlistId);
    if (playlistName) json.insert(QStringLiteral("playlistName"), *playlistName);
    return json;
}

// ---- CollectionsCache -------------------------------------------------------

CollectionsCache CollectionsCache::copyWith(std::optional<CollectionsSnapshot> newSnapshot,
                                            std::optional<QList<CollectionsOutboxItem>> newOutbox,
                                            std::optional<bool> newLegacyImported,
                                            std::optional<QList<std::pair<QString, QString>>> newMappings,
                                            bool clearLegacyImportSnapshot) const {
    CollectionsCache copy = *this;
    if (newSnapshot) copy.snapshot = *newSnapshot;
    if (newOutbox) copy.outbox = *newOutbox;
    if (newLegacyImported) copy.legacyImported = *newLegacyImported;
    if (newMappings) copy.playlistIdMappings = *newMappings;
    // std::nullopt already means "keep" for the other arguments, so clearing the optional snapshot
    // needs a flag of its own.
    if (clearLegacyImportSnapshot) copy.legacyImportSnapshot.reset();
    return copy;
}

// Looks up one step only: the id that is found is not looked up again. Nothing means that no
// mapping is recorded for this id.
std::optional<QString> CollectionsCache::mappedPlaylistId(const QString &localId) const {
    for (const auto &[local, remote] : playlistIdMappings)
        if (local == localId) return remote;
    return std::nullopt;
}

CollectionsCache CollectionsCache::fromJson(const QJsonObject &json) {
    // Each part that is missing or of the wrong type keeps its default, so an empty object gives
    // an empty cache with legacyImported true.
    CollectionsCache cache;
    const QJsonValue snapshot = json.value(QLatin1String("snapshot"));
    if (snapshot.isObject()) cache.snapshot = CollectionsSnapshot::fromJson(snapshot.toObject());
    const QJsonValue legacy = json.value(QLatin1String("legacyImportSnapshot"));
    if (legacy.isObject()) cache.legacyImportSnapshot = CollectionsSnapshot::fromJson(legacy.toObject());
    const QJsonValue mappings = json.value(QLatin1String("playlistIdMappings"));
    if (mappings.isObject()) {
        const QJsonObject object = mappings.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key().trimmed();
            // A value that is not text becomes blank and is skipped on the next line together with
            // blank keys.
            const QString value = it.value().isString() ? it.value().toString().trimmed() : QString();
            if (key.isEmpty() || value.isEmpty()) continue;
            bool replaced = false;
            // Keys that differ in the JSON can be equal once trimmed, such as " p1" and "p1". The
            // one read later replaces the value in place, so each local id stays in the list once,
            // as mappedPlaylistId expects.
            for (auto &entry : cache.playlistIdMappings)
                if (entry.first == key) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced) cache.playlistIdMappings.append({key, value});
        }
    }
    const QJsonValue outbox = json.value(QLatin1String("outbox"));
    if (outbox.isArray()) {
        for (const QJsonValue &item : outbox.toArray()) {
            if (!item.isObject()) continue;
            try {
                // fromJson throws before anything is appended, so the good items keep their order
                // without gaps.
                cache.outbox << CollectionsOutboxItem::fromJson(item.toObject());
            } catch (const CollectionsFormatError &) {
                // A bad item is dropped; the rest of the outbox stays.
            }
        }
    }
    const QJsonValue imported = json.value(QLatin1String("legacyImported"));
    // Only an explicit false leaves an import open. A cache without the flag counts as imported,
    // so signed-out data is not imported on the strength of a missing key; toJson always writes
    // the flag for this reason.
    cache.legacyImported = imported.isBool() ? imported.toBool() : true;
    return cache;
}

QJsonObject CollectionsCache::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("snapshot"), snapshot.toJson());
    QJsonArray items;
    for (const CollectionsOutboxItem &item : outbox) items.append(item.toJson());
    json.insert(QStringLiteral("outbox"), items);
    json.insert(QStringLiteral("legacyImported"), legacyImported);
    if (legacyImportSnapshot) json.insert(QStringLiteral("legacyImportSnapshot"), legacyImportSnapshot->toJson());
    // Both optional parts are left out when there is nothing to store, and fromJson reads a
    // missing key as the same empty state.
    if (!playlistIdMappings.isEmpty()) {
        QJsonObject mappings;
        for (const auto &[local, remote] : playlistIdMappings) mappings.insert(local, remote);
        json.insert(QStringLiteral("playlistIdMappings"), mappings);
    }
    return json;
}

// ---- CollectionsScope -------------------------------------------------------

CollectionsScope CollectionsScope::fromSession(const AuthSession &session) {
    // Trimming comes before the check and before the scope is built, so stray spaces around a user
    // name do not lead to a second cache for the same owner.
    const QString baseUrl = session.serverBaseUrl.trimmed();
    const QString userName = session.username.trimmed();
    if (baseUrl.isEmpty() || userName.isEmpty())
        throw CollectionsArgumentError(QStringLiteral("session"), QStringLiteral("Invalid auth session."));
    return CollectionsScope{baseUrl, userName, true};
}

// Only a missing session means signed out. A session with a blank URL or name throws instead of
// falling back to the signed-out data.
CollectionsScope CollectionsScope::forSession(const std::optional<AuthSession> &session) {
    return session ? fromSession(*session) : signedOut();
}

QString CollectionsScope::storageKey() const {
    // This cannot clash with a signed-in key: unpadded base64 text never has a length of 4n + 1,
    // and "local" has five characters.
    if (!authenticated) return QStringLiteral("local");
    // The URL ignores case, the user name does not. The U+0000 between them keeps pairs apart that
    // would otherwise join to the same text, such as "ab" + "c" and "a" + "bc". Any change to this
    // formula changes the keys, so caches already stored would no longer be found.
    const QString raw = serverBaseUrl.toLower() + QChar(u'\0') + userName;
    return QString::fromLatin1(
        raw.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace moravine
