#pragma once
// SessionStorageNotice: whether to tell the user that the current session
// will not be remembered, because no secret service (keyring) could take it.
// Shown once per session: dismissing hides it until the next sign-in.
//
//   SessionStorageNotice { id: notice }
//   Text { visible: notice.shown; text: notice.message }
//   Button { onClicked: notice.dismiss() }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class AuthController;

class SessionStorageNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The translated sentence.
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    explicit SessionStorageNotice(QObject *parent = nullptr);

    bool shown() const;
    QString message() const;
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<AuthController> _auth;
    // The token of the session whose notice was dismissed.
    QString _dismissedToken;
};

}  // namespace moravine
