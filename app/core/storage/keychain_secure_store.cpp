/*
 * Runs keychain reads, writes and removals as coroutines over qtkeychain jobs. Each of the three
 * methods builds a job with makeJob(), waits for it through run(), then turns the job's error into
 * a result or a thrown SecureStoreError. The job must outlive the wait, because its error and text
 * are read only after it has finished.
 */
#include "core/storage/keychain_secure_store.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace moravine {

namespace {

// The coroutine resumes from within the job's finished signal, so a plain delete at its end could
// destroy the object while it is still emitting. deleteLater() leaves that to the event loop.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename Job>
using JobPtr = std::unique_ptr<Job, LaterDeleter>;

template <typename Job>
JobPtr<Job> makeJob(const QString &service, const QString &key) {
    JobPtr<Job> job(new Job(service));
    // The JobPtr owns the job; if it also deleted itself on finishing, error() and textData()
    // would be read from a dead object and it would be deleted twice.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job once the caller waits for its end (qtkeychain may report a
// failure from inside start()), and waits for it.
QCoro::Task<void> run(QKeychain::Job *job) {
    QTimer::singleShot(0, job, &QKeychain::Job::start);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await std::move(finished);

}

// Whether a Secret Service runs, or can be started, on the session bus.
bool secretServiceOnBus() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name).value()) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    // A service that is not running but that D-Bus can start on demand counts as present.
    return activatable.isValid() && activatable.value().contains(name);
}

// Must be called with a failed job. An unspecific error, for example, becomes Unavailable when no
// secret service is on the bus, and stays Failed when there is one.
SecureStoreError toError(const QKeychain::Job &job) {
    using Kind = SecureStoreError::Kind;
    Kind kind = Kind::Failed;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: kind = Kind::Unavailable; break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: kind = Kind::AccessDenied; break;
    default:
        // qtkeychain reports a missing bus or service as an unspecific error.
        if (!secretServiceOnBus()) kind = Kind::Unavailable;
        break;
    }
    return SecureStoreError(kind, job.key(), job.errorString());
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStore::readBackend(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    auto running = run(job.get());
    co_await std::move(running);
    // A missing entry is a normal answer, so it is sorted out before the general error check would
    // throw.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw toError(*job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::writeBackend(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    auto running = run(job.get());
    co_await std::move(running);
    if (job->error() != QKeychain::NoError) throw toError(*job);
}

QCoro::Task<void> KeychainSecureStore::removeBackend(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    auto running = run(job.get());
    co_await std::move(running);
    // Removing a key that is not there counts as done.
    if (job->error() == QKeychain::EntryNotFound) co_return;
    if (job->error() != QKeychain::NoError) throw toError(*job);
}

}  // namespace moravine
