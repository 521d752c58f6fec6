#pragma once
// ServerProfilesStore: the archive of servers the user left. When the
// configuration moves to another server, the server being left and the
// account signed in to it are captured as a profile (newest first) under
// "server_profiles.v1". The profiles carry tokens, so the list lives in the
// secure store; a copy left in the preference store by an earlier
// installation is moved there on first read.

#include "core/config/server_profile_archive.h"
#include "core/storage/preference_store.h"
#include "core/storage/secure_store.h"
#include "features/auth/domain/server_profile.h"

#include <QCoroTask>
#include <QList>

#include <memory>

namespace moravine {

class ServerProfilesStore : public ServerProfileArchive {
public:
    static inline const QString kProfilesKey = QStringLiteral("server_profiles.v1");

    ServerProfilesStore(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure);

    // Captures the configuration still saved and the active session (read
    // from their stored keys) and puts it at the front of the list, or in
    // place of the profile with the same id. Does nothing when no server
    // address is stored. Throws ServerProfileFormatError when a stored entry
    // cannot be read, and the stores' own errors.
    QCoro::Task<void> snapshotActive() override;

private:
    // Static: they hold the stores, not this object, while they wait.
    static QCoro::Task<QList<ServerProfile>> _readProfiles(std::shared_ptr<PreferenceStore> preferences,
                                                           std::shared_ptr<SecureStore> secure);
    static QCoro::Task<std::optional<ServerProfile>> _captureActive(std::shared_ptr<PreferenceStore> preferences,
                                                                    std::shared_ptr<SecureStore> secure);

    std::shared_ptr<PreferenceStore> _preferences;
    std::shared_ptr<SecureStore> _secure;
};

}  // namespace moravine
