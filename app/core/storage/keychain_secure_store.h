#pragma once
// The secure store of the program: the desktop's secret service (Secret
// Service over D-Bus), reached through qtkeychain. Items are filed under the
// service name "Moravine" with the key as their name. There is no plain-text
// fallback: without a secret service, writes and removals fail.

#include "core/storage/secure_store.h"

namespace moravine {

class KeychainSecureStore : public SecureStore {
public:
    static inline const QString kDefaultService = QStringLiteral("Moravine");

    explicit KeychainSecureStore(QString service = kDefaultService) : _service(std::move(service)) {}

    QString service() const { return _service; }

protected:
    QCoro::Task<std::optional<QString>> readBackend(QString key) override;
    QCoro::Task<void> writeBackend(QString key, QString value) override;
    QCoro::Task<void> removeBackend(QString key) override;

private:
    QString _service;
};

}  // namespace moravine
