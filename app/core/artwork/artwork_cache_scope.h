#pragma once
// Which server and user an artwork cache entry belongs to. Entries of every
// server and user share one folder; their keys differ through key().

#include "core/json/json_text.h"

#include <QString>

namespace moravine {

struct ArtworkCacheScope {
    QString server;  // cacheScopeId of the active server configuration
    QString user;    // stableUserId of the session

    // Lower-case hex SHA-256 of the compact JSON {"server":...,"user":...}
    // (only '"', '\' and control characters escaped).
    QString key() const;

    bool operator==(const ArtworkCacheScope &other) const { return server == other.server && user == other.user; }
};

}  // namespace moravine
