#pragma once
// Who owns an offline cache (a profile, a server and a user), how an owner
// and a track map to a directory and to a key, and the canonical form of a
// server base URL used for that.
//
//   const OfflineCacheScope scope("primary", "http://nas:8080/music/", std::nullopt, "alice");
//   const QString dir = offlineJoinPath(root, scope.cacheKey());
//   const QString key = offlineTrackKey("42");  // 73475cb4...

#include <QJsonObject>
#include <QString>

#include <optional>

namespace moravine {

// The trimmed URL with every trailing "/" of its path removed and the scheme
// and host lower-cased; user info, port, query and fragment stay. Throws
// OfflineArgumentError("serverBaseUrl", "Must be an http(s) URL with a
// host.") for text that is not an http(s) URL with a host.
QString normalizeOfflineServerUrl(const QString &serverBaseUrl);

// Lower-case hexadecimal SHA-256 of the trimmed id. Throws
// OfflineArgumentError("trackId", "Must not be empty.") for a blank id.
QString offlineTrackKey(const QString &trackId);

// `first` and `second` joined by "/" unless `first` already ends with a
// separator.
QString offlineJoinPath(const QString &first, const QString &second);

class OfflineCacheScope {
public:
    // Throws OfflineArgumentError for a blank profile, user or identity and
    // for a base URL that normalizeOfflineServerUrl refuses. Without an
    // identity the normalised base URL stands in.
    OfflineCacheScope(const QString &profileId, const QString &serverBaseUrl,
                      const std::optional<QString> &serverIdentity, const QString &userId);

    const QString &profileId() const { return _profileId; }
    const QString &userId() const { return _userId; }
    const QString &serverBaseUrl() const { return _serverBaseUrl; }
    const QString &serverIdentity() const { return _serverIdentity; }

    // Names the owner's directory: SHA-256 of {"profileId","serverIdentity","userId"}.
    QString cacheKey() const;
    QString toString() const;

    // Members "profileId", "serverIdentity", "serverBaseUrl", "userId", in that order.
    QByteArray toJson() const;
    // Missing members read as empty (identity as none); the construction
    // rules then apply. Throws OfflineTypeError for a member that is not text.
    static OfflineCacheScope fromJson(const QJsonObject &json);

    // The base URL takes no part: the same server under another address is
    // the same owner.
    friend bool operator==(const OfflineCacheScope &a, const OfflineCacheScope &b) {
        return a._profileId == b._profileId && a._userId == b._userId && a._serverIdentity == b._serverIdentity;
    }

private:
    QString _profileId;
    QString _userId;
    QString _serverBaseUrl;
    QString _serverIdentity;
};

}  // namespace moravine
