#pragma once
// One running Moravine per user.
//
// Two copies would each keep their own view of the preferences, the offline
// index and the other state files, and overwrite each other's changes. The
// first copy holds a lock file in the user's configuration folder and offers
// an object on the session bus; a second start finds the lock held, asks the
// first copy over the bus to raise its window, and ends.
//
//   SingleInstance instance;
//   if (instance.claim() != SingleInstance::Claim::first) return 0;
//   QObject::connect(&instance, &SingleInstance::activationRequested, ...);
//
// A lock left by a copy that died is taken over. Without a session bus the
// lock still keeps a second copy out; it then cannot raise the first window
// and says so on its standard error.
// The first copy offers its object and name from a thread of its own: the
// lock decides at once, and the start does not wait for the bus's connect
// and name request (a few round trips to the bus daemon, longer on a busy
// desktop). A second start that comes while the name is still being taken
// asks again for a moment.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

namespace moravine {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.moravine.Player.Instance")

public:
    static constexpr const char *kServiceName = "com.moravine.Player";
    static constexpr const char *kObjectPath = "/com/moravine/Player/Instance";

    enum class Claim {
        first,            // this is the one copy: it holds the lock and the bus name
        otherRaised,      // another copy runs and was asked to raise its window
        otherNotReached,  // another copy runs; it could not be asked to raise its window
    };

    // `lockPath`: the lock file (default: "instance.lock" in the user's
    // configuration folder for Moravine); `serviceName`: the bus name.
    explicit SingleInstance(QString lockPath = {}, QString serviceName = QString::fromLatin1(kServiceName),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    static QString defaultLockPath();

    // How long a second start asks again while the lock's holder has not
    // taken its bus name yet.
    static constexpr std::chrono::milliseconds kNameWait{3000};

    // The first copy: waits until its object and name are offered on the
    // bus (or could not be); whether they are.
    bool waitRegistered();

public Q_SLOTS:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

Q_SIGNALS:
    // A second start asked for the window.
    void activationRequested();

private:
    QString _lockPath;
    QString _serviceName;
    void _register();

    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QThread> _registration;
    std::atomic<bool> _registered = false;
};

}  // namespace moravine
