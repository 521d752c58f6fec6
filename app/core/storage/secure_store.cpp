#include "core/storage/secure_store.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

namespace {

const QString kSecureStoreModule = QStringLiteral("storage");

QString kindText(SecureStoreError::Kind kind) {
    switch (kind) {
    case SecureStoreError::Kind::Unavailable: return QStringLiteral("no secret service is available");
    case SecureStoreError::Kind::AccessDenied: return QStringLiteral("access was denied");
    case SecureStoreError::Kind::Failed: return QStringLiteral("the secret service failed");
    }
    return QString();
}

}  // namespace

// No colon right after the key: log redaction reads `"..._token": word` as a
// credential and would swallow the first word of the reason.
SecureStoreError::SecureStoreError(Kind kind, const QString &key, const QString &detail)
    : std::runtime_error(QStringLiteral("Secure store, key \"%1\" - %2 (%3)")
                             .arg(key, kindText(kind), detail)
                             .toStdString()),
      _kind(kind), _key(key), _detail(detail) {}

QString SecureStoreError::userMessage() const {
    switch (_kind) {
    case Kind::Unavailable:
        return QStringLiteral("The system keyring is not available, so the credentials could not be saved "
                              "securely. They are not kept after the program closes.");
    case Kind::AccessDenied:
        return QStringLiteral("Access to the system keyring was denied, so the credentials could not be "
                              "saved securely. Unlock the keyring and try again.");
    case Kind::Failed:
        break;
    }
    return QStringLiteral("The system keyring reported an error, so the credentials could not be saved "
                          "securely.");
}

std::optional<SecureStoreError> SecureStore::Cache::quietRefusal(const QString &key) const {
    if (!refusal || quietUntil.hasExpired()) return std::nullopt;
    return SecureStoreError(refusal->kind(), key,
                            QStringLiteral("not asked again so soon after it refused (%1)").arg(refusal->detail()));
}

void SecureStore::Cache::noteFailure(const SecureStoreError &error) {
    // A missing service prompts nobody: it is simply asked again.
    if (error.kind() == SecureStoreError::Kind::Unavailable) return;
    refusal = error;
    quietUntil.setRemainingTime(quietPeriod);
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    // Only the cache is used after the wait, never the store.
    const std::shared_ptr<Cache> cache = _cache;
    if (const auto it = cache->values.constFind(key); it != cache->values.cend()) co_return *it;
    if (cache->quietRefusal(key)) co_return std::nullopt;

    const quint64 generation = cache->generation.value(key);
    std::optional<QString> value;
    try {
        auto reading = readBackend(key);
        value = co_await std::move(reading);
    } catch (const SecureStoreError &error) {
        cache->noteFailure(error);
        // No value is cached for the key: once the quiet period is over (or
        // after askAgain()), a keyring that is locked now may be open.
        DiagLog::warn(kSecureStoreModule, QStringLiteral("secure_store_read_failed"), {{QStringLiteral("key"), key}}, error);
        if (const auto it = cache->values.constFind(key); it != cache->values.cend()) co_return *it;
        co_return std::nullopt;
    }
    // A write or removal that finished meanwhile knows better.
    if (cache->generation.value(key) != generation) {
        if (const auto it = cache->values.constFind(key); it != cache->values.cend()) co_return *it;
        co_return value;
    }
    cache->values.insert(key, value);
    co_return value;
}

namespace {

bool keptInMemory(const SecureStoreError &error, SecureStore::WhenRefused whenRefused) {
    return error.kind() == SecureStoreError::Kind::Unavailable ||
           whenRefused == SecureStore::WhenRefused::keepForThisRun;
}

}  // namespace

QCoro::Task<void> SecureStore::write(QString key, QString value, WhenRefused whenRefused) {
    return _change(std::move(key), std::move(value), whenRefused);
}

QCoro::Task<void> SecureStore::remove(QString key, WhenRefused whenRefused) {
    return _change(std::move(key), std::nullopt, whenRefused);
}

// A write (a value) or a removal (none) of `key`. Only the cache is touched
// after the backend's wait.
QCoro::Task<void> SecureStore::_change(QString key, std::optional<QString> value, WhenRefused whenRefused) {
    const std::shared_ptr<Cache> cache = _cache;
    const QString failed = value ? QStringLiteral("secure_store_write_failed") : QStringLiteral("secure_store_removal_failed");
    ++cache->generation[key];
    try {
        if (const auto refusal = cache->quietRefusal(key)) throw *refusal;
        try {
            auto changing = value ? writeBackend(key, *value) : removeBackend(key);
            co_await std::move(changing);
        } catch (const SecureStoreError &error) {
            cache->noteFailure(error);
            throw;
        }
        cache->memoryOnly.remove(key);
    } catch (const SecureStoreError &error) {
        if (!keptInMemory(error, whenRefused)) {
            DiagLog::warn(kSecureStoreModule, failed, {{QStringLiteral("key"), key}}, error);
            throw;
        }
        DiagLog::warn(kSecureStoreModule, failed + QStringLiteral("_kept_in_memory"), {{QStringLiteral("key"), key}}, error);
        cache->memoryOnly.insert(key);
    }
    ++cache->generation[key];
    cache->values.insert(key, value);
}

}  // namespace moravine
