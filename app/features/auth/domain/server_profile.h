#pragma once
// ServerProfile: a server the user left for another one, with the account
// that was signed in to it. Kept as an archive (see ServerProfilesStore).

#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

// A stored profile entry that cannot be read (its "id" is neither text nor
// null).
class ServerProfileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServerProfile {
    // The server's identity (empty only in malformed stored entries).
    QString id;
    std::optional<QString> internalBaseUrl;
    std::optional<QString> externalBaseUrl;
    std::optional<QString> token;
    std::optional<QString> username;
    std::optional<QString> offlineCredential;
    // ISO-8601 text, as stored with the session.
    std::optional<QString> lastOnlineValidatedAt;

    // "id" must be a string or null (null reads as empty); other fields are
    // their value when it is a string that is not blank (kept untrimmed).
    // Throws ServerProfileFormatError for an "id" of another type.
    static ServerProfile fromJson(const QJsonObject &json);

    // The seven keys in their fixed order, absent values as null.
    QString toJsonText() const;

    friend bool operator==(const ServerProfile &, const ServerProfile &) = default;
};

}  // namespace moravine
