#pragma once
// A byte quota kept in the preferences (the downloads' and the playback
// cache's).

#include <QString>

#include <memory>

namespace moravine {

class PreferenceStore;

class QuotaStore {
public:
    virtual ~QuotaStore() = default;
    virtual qint64 read() = 0;
    virtual void write(qint64 bytes) = 0;
};

// Stored under `key`; a missing, unreadable or negative value reads as
// `defaultBytes`.
class StoredQuotaStore : public QuotaStore {
public:
    StoredQuotaStore(std::shared_ptr<PreferenceStore> prefs, QString key, qint64 defaultBytes);
    qint64 read() override;
    void write(qint64 bytes) override;

private:
    std::shared_ptr<PreferenceStore> _prefs;
    QString _key;
    qint64 _defaultBytes;
};

}  // namespace moravine
