#pragma once
// A secure store that keeps its values in memory only, for tests of code that
// uses a SecureStore. It can act as an unreachable secret service.

#include "core/storage/secure_store.h"

#include <QHash>

namespace moravine {

class MemorySecureStore : public SecureStore {
public:
    // While unavailable, every backend operation fails with the failure kind
    // (Kind::Unavailable unless set otherwise).
    void setAvailable(bool available) { _available = available; }
    void setFailureKind(SecureStoreError::Kind kind) { _failureKind = kind; }
    bool isAvailable() const { return _available; }

    // What the backend holds, bypassing the cache of SecureStore (as another
    // program or an earlier run would see it).
    QHash<QString, QString> backendValues() const { return _values; }
    void setBackendValue(const QString &key, const QString &value) { _values.insert(key, value); }
    int backendReadCount() const { return _backendReads; }
    // Reads, writes and removals that reached the backend (each would be a
    // prompt of a locked keyring).
    int backendCallCount() const { return _backendCalls; }

protected:
    QCoro::Task<std::optional<QString>> readBackend(QString key) override;
    QCoro::Task<void> writeBackend(QString key, QString value) override;
    QCoro::Task<void> removeBackend(QString key) override;

private:
    void checkAvailable(const QString &key) const;

    QHash<QString, QString> _values;
    bool _available = true;
    SecureStoreError::Kind _failureKind = SecureStoreError::Kind::Unavailable;
    int _backendReads = 0;
    int _backendCalls = 0;
};

}  // namespace moravine
