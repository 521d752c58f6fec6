#include "core/storage/secure_store.h"

#include "core/storage/storage_log.h"

namespace moravine {

namespace {

QString kindText(SecureStoreError::Kind kind) {
    switch (kind) {
    case SecureStoreError::Kind::Unavailable: return QStringLiteral("no secret service is available");
    case SecureStoreError::Kind::AccessDenied: return QStringLiteral("access was denied");
    case SecureStoreError::Kind::Failed: return QStringLiteral("the secret service failed");
    }
    return QString();
}

}  // namespace

SecureStoreError::SecureStoreError(Kind kind, const QString &key, const QString &detail)
    : std::runtime_error(QStringLiteral("Secure store, key \"%1\": %2 (%3)")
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

QCoro::Task<std::optional<QString>> SecureStore::read(QString key) {
    // Only the cache is used after the wait, never the store.
    const std::shared_ptr<Cache> cache = _cache;
    if (const auto it = cache->values.constFind(key); it != cache->values.cend()) co_return *it;

    const quint64 generation = cache->generation.value(key);
    std::optional<QString> value;
    try {
        value = co_await readBackend(key);
    } catch (const SecureStoreError &error) {
        qCWarning(lcStorage).noquote() << "Secure store read failed; the key reads as empty for now:"
                                       << error.what();
    }
    // A write or removal that finished meanwhile knows better.
    if (cache->generation.value(key) != generation) {
        if (const auto it = cache->values.constFind(key); it != cache->values.cend()) co_return *it;
        co_return value;
    }
    cache->values.insert(key, value);
    co_return value;
}

QCoro::Task<void> SecureStore::write(QString key, QString value) {
    const std::shared_ptr<Cache> cache = _cache;
    ++cache->generation[key];
    try {
        co_await writeBackend(key, value);
    } catch (const SecureStoreError &error) {
        qCWarning(lcStorage).noquote() << "Secure store write failed:" << error.what();
        throw;
    }
    ++cache->generation[key];
    cache->values.insert(key, value);
}

QCoro::Task<void> SecureStore::remove(QString key) {
    const std::shared_ptr<Cache> cache = _cache;
    ++cache->generation[key];
    try {
        co_await removeBackend(key);
    } catch (const SecureStoreError &error) {
        qCWarning(lcStorage).noquote() << "Secure store removal failed:" << error.what();
        throw;
    }
    ++cache->generation[key];
    cache->values.insert(key, std::nullopt);
}

}  // namespace moravine
