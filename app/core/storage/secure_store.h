#pragma once
// The secure credential store: text values (tokens, passwords, account maps)
// under a key, kept by the platform's secret service. Never falls back to
// plain files.
//
// Values are cached in memory: a key waits for the backend only on its first
// successful read; writes and removals go through to the backend and update
// the cache only when they succeeded.
//
// When the backend fails:
// - read() logs the failure and answers nothing for now; no value is cached,
//   so a later read asks the backend again (a keyring that is locked at
//   start-up and unlocked later is found), after the quiet period below
//   when the service refused;
// - without any secret service (Kind::Unavailable), write() and remove()
//   change the value of this run in memory only and succeed: the program
//   keeps working, and heldInMemoryOnly() tells the caller that the value
//   will not outlive the process;
// - any other failure (access denied, a failing service, a keyring prompt
//   the user dismissed) makes write() and remove() throw SecureStoreError,
//   whose userMessage() can be shown; a caller that would rather go on for
//   this run (a sign-in) asks for WhenRefused::keepForThisRun, which treats
//   such a failure like a missing service.
// - after a refusal or failure of a service that answers (not a missing
//   one), the service is left alone for a quiet period (a minute): a
//   dismissed keyring prompt is not followed by one prompt per key. Within
//   it reads answer from the cache (or nothing), and writes and removals
//   fail, or are kept for this run, as the refusal itself was; the first
//   operation after it asks the service again, and so does anything after
//   askAgain() (a new sign-in of the user).
//
// The store may be released while an operation waits for the backend: the
// operation keeps the cache it fills alive (the backend's own coroutines
// must not use their object after a wait either; see docs/ASYNC.md).

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace moravine {

class SecureStoreError : public std::runtime_error {
public:
    enum class Kind {
        Unavailable,   // no secret service answered
        AccessDenied,  // the service refused (locked keyring, user said no)
        Failed,        // any other failure of the service
    };

    // `detail` is the backend's own description, for the log; it never
    // holds the value.
    SecureStoreError(Kind kind, const QString &key, const QString &detail);

    Kind kind() const { return _kind; }
    QString key() const { return _key; }
    QString detail() const { return _detail; }
    // A sentence for the user saying what went wrong.
    QString userMessage() const;

private:
    Kind _kind;
    QString _key;
    QString _detail;
};

class SecureStore {
public:
    // What write() and remove() do when a secret service answers but refuses
    // or fails.
    enum class WhenRefused {
        fail,            // throw SecureStoreError
        keepForThisRun,  // change the value in memory only, as without any service
    };

    virtual ~SecureStore() = default;

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value, WhenRefused whenRefused = WhenRefused::fail);
    // Removing a key that holds nothing succeeds.
    QCoro::Task<void> remove(QString key, WhenRefused whenRefused = WhenRefused::fail);

    // Whether the last write or removal of the key could reach no secret
    // service, so that its value lives in this process only.
    bool heldInMemoryOnly(const QString &key) const { return _cache->memoryOnly.contains(key); }

    // How long the service is left alone after it refused (see above).
    static constexpr std::chrono::milliseconds kRefusalQuietPeriod{60'000};
    void setRefusalQuietPeriod(std::chrono::milliseconds period) { _cache->quietPeriod = period; }
    // Ends the quiet period: the user asked for something new (a sign-in).
    void askAgain() { _cache->refusal.reset(); }

protected:
    // Backend operations. They throw SecureStoreError on failure; a missing
    // entry is not a failure (readBackend answers nothing, removeBackend
    // succeeds).
    virtual QCoro::Task<std::optional<QString>> readBackend(QString key) = 0;
    virtual QCoro::Task<void> writeBackend(QString key, QString value) = 0;
    virtual QCoro::Task<void> removeBackend(QString key) = 0;

private:
    QCoro::Task<void> _change(QString key, std::optional<QString> value, WhenRefused whenRefused);

    struct Cache {
        // Key -> known content (nothing = known to be empty).
        QHash<QString, std::optional<QString>> values;
        // Bumped by every write and removal of a key, so that a read that
        // was started before does not put an older value into the cache.
        QHash<QString, quint64> generation;
        // Keys whose value of this run could not be handed to a secret service.
        QSet<QString> memoryOnly;
        // The last refusal of a service that answers, and until when the
        // service is left alone because of it.
        std::optional<SecureStoreError> refusal;
        QDeadlineTimer quietUntil;
        std::chrono::milliseconds quietPeriod = kRefusalQuietPeriod;

        // The refusal to answer with instead of asking the service, if the
        // quiet period after it still runs.
        std::optional<SecureStoreError> quietRefusal(const QString &key) const;
        void noteFailure(const SecureStoreError &error);
    };
    // Held by every running operation.
    std::shared_ptr<Cache> _cache = std::make_shared<Cache>();
};

}  // namespace moravine
