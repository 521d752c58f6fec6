/*
 * Keeps one NAS account as three separate items in the secure store. The public read, write and
 * clear wrap the virtual readStored, writeStored and clearStored, turning an exception into a log
 * line, so an implementation may simply throw. Reading fetches the items one after another;
 * writing and clearing start all three operations and then wait for them together. The base class
 * also counts changes, so that a caller can tell whether the account was touched while it was
 * waiting.
 */
#include "core/network/fnos_credential_store.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "core/storage/secure_store.h"
#include "core/storage/secure_store_provider.h"

#include <exception>
#include <vector>

namespace moravine {

namespace {

// Reading, writing and clearing share these keys; with a changed key, items stored earlier would
// no longer be found.
const QString kHostKey = QString::fromLatin1(fnos_credential_keys::hostOrId);
const QString kUserKey = QString::fromLatin1(fnos_credential_keys::username);
const QString kPasswordKey = QString::fromLatin1(fnos_credential_keys::password);

// Runs the three operations at the same time and waits for all of them;
// rethrows the first failure once all have ended.
QCoro::Task<void> runTogether(std::vector<QCoro::Task<void>> tasks) {
    std::exception_ptr failure;
    // QCoro tasks start when they are created, so the operations are already under way here and
    // this loop only collects their results. Awaiting them in turn does not run them one by one.
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            // First means first in the list, not in time: if the password write fails before the
            // host write does, the host's error is still the one kept. The loop goes on after a
            // failure so that the caller resumes only when no operation is left running.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

QCoro::Task<std::optional<FnosCredentials>> FnosCredentialStore::read() {
    try {
        auto reading = readStored();
        co_return co_await std::move(reading);
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("read_fnos_credentials_failed"), {},
                      DiagError(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FnosCredentialStore::write(FnosCredentials credentials) {
    // Counted before the store is touched, so the change shows while the write is still pending
    // and also when it fails.
    ++_revision;
    try {
        auto writing = writeStored(std::move(credentials));
        co_await std::move(writing);
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("write_fnos_credentials_failed"), {},
                      DiagError(std::current_exception()));
    }
}

QCoro::Task<void> FnosCredentialStore::clear() {
    ++_revision;
    try {
        auto clearing = clearStored();
        co_await std::move(clearing);
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("clear_fnos_credentials_failed"), {},
                      DiagError(std::current_exception()));
    }
}

SecureFnosCredentialStore::SecureFnosCredentialStore(std::shared_ptr<SecureStore> store) : _store(std::move(store)) {}

QCoro::Task<std::optional<FnosCredentials>> SecureFnosCredentialStore::readStored() {
    // The local copy keeps the store alive across the awaits below, even if this object is
    // destroyed meanwhile; after this line the coroutine no longer uses its members.
    const std::shared_ptr<SecureStore> store = _store;
    auto readHost = store->read(kHostKey);
    const std::optional<QString> host = co_await std::move(readHost);
    auto readUser = store->read(kUserKey);
    const std::optional<QString> username = co_await std::move(readUser);
    auto readPassword = store->read(kPasswordKey);
    const std::optional<QString> password = co_await std::move(readPassword);
    if (!host || !username || !password) co_return std::nullopt;
    const QString user = username->trimmed();
    // An empty host is accepted, but a user name of blanks alone counts as missing. The password
    // is tested untrimmed: host "", user " ann " and password " x" give "", "ann" and " x".
    if (user.isEmpty() || password->isEmpty()) co_return std::nullopt;
    co_return FnosCredentials{host->trimmed(), user, *password};
}

QCoro::Task<void> SecureFnosCredentialStore::writeStored(FnosCredentials credentials) {
    const std::shared_ptr<SecureStore> store = _store;
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(store->write(kHostKey, credentials.hostOrId.trimmed()));
    writes.push_back(store->write(kUserKey, credentials.username.trimmed()));
    writes.push_back(store->write(kPasswordKey, credentials.password));
    auto writingAll = runTogether(std::move(writes));
    co_await std::move(writingAll);
}

QCoro::Task<void> SecureFnosCredentialStore::clearStored() {
    const std::shared_ptr<SecureStore> store = _store;
    std::vector<QCoro::Task<void>> removals;
    removals.push_back(store->remove(kHostKey));
    removals.push_back(store->remove(kUserKey));
    removals.push_back(store->remove(kPasswordKey));
    auto removingAll = runTogether(std::move(removals));
    co_await std::move(removingAll);
}

// The revision is held by the store object, so counts taken from two different instances cannot be
// compared.
const Provider<FnosCredentialStore> fnosCredentialStoreProvider(
    QStringLiteral("fnosCredentialStoreProvider"),
    madeOver<FnosCredentialStore, SecureFnosCredentialStore>(secureStoreProvider), ProviderLifetime::keepAlive);

}  // namespace moravine
