#pragma once
// SessionRecovery: the way out of a restored session whose server cannot be
// reached. While the stored session is still unconfirmed (offline), the
// error views of the library offer, besides retrying, to change the server
// (sign out for another sign-in; saved accounts stay) or to sign out.
//
//   SessionRecovery { id: recovery }
//   Button { visible: recovery.offline; onClicked: recovery.changeServer() }
//   Button { visible: recovery.offline; onClicked: recovery.signOut() }
//
// Either one ends on the login page, whose address fields still hold the
// stored addresses.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class AuthController;

class SessionRecovery : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A stored session the server has not confirmed in this run.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // A sign-out is under way.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit SessionRecovery(QObject *parent = nullptr);

    bool offline() const;
    bool busy() const { return _busy; }

    Q_INVOKABLE void changeServer();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<SessionRecovery> self, std::shared_ptr<AuthController> auth, bool keepAccounts);
    std::shared_ptr<AuthController> _auth;
    bool _busy = false;
};

}  // namespace moravine
