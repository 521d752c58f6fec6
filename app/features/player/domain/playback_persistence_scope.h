#pragma once
// The server and user every persisted queue and resume point belongs to.
// Its storage key is the lower-case hex SHA-256 of the compact JSON object
// {"serverScopeId":...,"userId":...} (that key order, no spaces).

#include <QString>

namespace moravine {

class PlaybackPersistenceScope {
public:
    // Throws PlayerArgumentError ("Must not be empty.") naming the empty one.
    // The server scope id is trimmed; the user id trimmed and lower-cased.
    PlaybackPersistenceScope(const QString &serverScopeId, const QString &userId);

    const QString &serverScopeId() const { return _serverScopeId; }
    const QString &userId() const { return _userId; }
    QString storageKey() const;

private:
    QString _serverScopeId;
    QString _userId;
};

}  // namespace moravine
