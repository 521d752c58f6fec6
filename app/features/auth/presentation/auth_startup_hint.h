#pragma once
// AuthStartupHint: what the page shown while the sign-in state is read can
// tell at once, from the preferences alone (the secret service is never
// asked here): whether a stored session may be found, so that the shell,
// not the login form, is likely to follow.
//
//   AuthStartupHint { id: hint }
//   Rectangle { visible: hint.sessionExpected }   // the shell's outline

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class AuthStartupHint : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Read once, when the hint is made.
    Q_PROPERTY(bool sessionExpected READ sessionExpected CONSTANT)

public:
    explicit AuthStartupHint(QObject *parent = nullptr);

    bool sessionExpected() const { return _sessionExpected; }

    // The same answer for the code that starts the app, read now.
    static bool sessionExpectedNow();

private:
    bool _sessionExpected = false;
};

}  // namespace moravine
