/*
 * Holds a cleaned server id and user id and derives one storage key from the pair. Cleaning comes
 * before the key, so " Ann " and "ann" as user ids share a key.
 */
#include "features/player/domain/playback_persistence_scope.h"

#include "core/crypto/crypto.h"
#include "core/json/json_text.h"
#include "features/player/domain/player_errors.h"

namespace moravine {

PlaybackPersistenceScope::PlaybackPersistenceScope(const QString &serverScopeId, const QString &userId)
    : _serverScopeId(serverScopeId.trimmed()), _userId(userId.trimmed().toLower()) {
    // Checked after trimming, so an id of blanks alone is refused too.
    if (_serverScopeId.isEmpty())
        throw PlayerArgumentError(QStringLiteral("serverScopeId"), QStringLiteral("Must not be empty."));
    if (_userId.isEmpty()) throw PlayerArgumentError(QStringLiteral("userId"), QStringLiteral("Must not be empty."));
}

QString PlaybackPersistenceScope::storageKey() const {
    // Changing this text in any way changes every key derived from it.
    const QString json = QStringLiteral("{\"serverScopeId\":") + compactJsonString(_serverScopeId) +
                         QStringLiteral(",\"userId\":") + compactJsonString(_userId) + QLatin1Char('}');
    return crypto::sha256Hex(json.toUtf8());
}

}  // namespace moravine
