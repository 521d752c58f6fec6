/*
 * Serves the backend operations from a hash in memory, each passing the same availability check
 * before it touches the values, so a refused write or removal changes nothing.
 */
#include "core/storage/memory_secure_store.h"

namespace moravine {

void MemorySecureStore::checkAvailable(const QString &key) const {
    if (!_available)
        throw SecureStoreError(_failureKind, key,
                               QStringLiteral("the in-memory secure store is switched off"));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::readBackend(QString key) {
    // Counted before the check, which may throw, so refused attempts show up in both counters.
    ++_backendReads;
    ++_backendCalls;
    checkAvailable(key);
    const auto it = _values.constFind(key);
    if (it == _values.cend()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecureStore::writeBackend(QString key, QString value) {
    ++_backendCalls;
    checkAvailable(key);
    _values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::removeBackend(QString key) {
    ++_backendCalls;
    checkAvailable(key);
    _values.remove(key);
    co_return;
}

}  // namespace moravine
