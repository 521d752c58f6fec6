/*
 * Turns a server and user pair into one hex digest; JSON quoting keeps the two texts apart,
 * whatever characters they hold.
 */
#include "core/artwork/artwork_cache_scope.h"

#include "core/json/json_text.h"

#include <QCryptographicHash>

namespace moravine {

QString ArtworkCacheScope::key() const {
    const QString json = QStringLiteral("{\"server\":") + compactJsonString(server) + QStringLiteral(",\"user\":") +
                         compactJsonString(user) + QLatin1Char('}');
    return QString::fromLatin1(QCryptographicHash::hash(json.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace moravine
