#pragma once
// LoginPageController: the state and the operations of the login page
// (LoginPage.qml). The page's fields bind to the four texts; the controller
// owns the HTTPS switches and the rule that they follow a typed "https://"
// until the user clicks them, the prefill from the stored configuration, the
// validation, the submit flow and the LAN discovery.
//
// Submit, in this order: an fnOS sign-in (and storing its credentials) when
// either address names an fnOS NAS; saving the addresses, which
// health-checks them (after a failure of an fnOS submit: one more fnOS
// sign-in and one more try); asking the server whether it is initialised;
// then signing in, or registering the first administrator. Every failure
// ends in the error box (loginErrorMessage); the inputs stay as typed. A
// successful sign-in changes the sign-in state and the router leaves the
// page; the page itself never navigates.
//
// The controller lives as long as the page: results that arrive after it
// is gone are dropped. The password goes to the sign-in calls and the fnOS
// credential store only; it is never logged.

#include "core/async/completer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace moravine {

class AuthController;
class ServerConfigController;

class LoginPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The four texts as the fields show them.
    Q_PROPERTY(QString internalAddress READ internalAddress WRITE setInternalAddress NOTIFY formChanged)
    Q_PROPERTY(QString externalAddress READ externalAddress WRITE setExternalAddress NOTIFY formChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool internalHttps READ internalHttps NOTIFY formChanged)
    Q_PROPERTY(bool externalHttps READ externalHttps NOTIFY formChanged)
    Q_PROPERTY(bool passwordVisible READ passwordVisible WRITE setPasswordVisible NOTIFY formChanged)

    // Messages under the fields after a submit that did not validate (empty
    // when the field is fine).
    Q_PROPERTY(QString internalAddressError READ internalAddressError NOTIFY validationChanged)
    Q_PROPERTY(QString externalAddressError READ externalAddressError NOTIFY validationChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)

    Q_PROPERTY(bool submitting READ submitting NOTIFY busyChanged)
    Q_PROPERTY(bool discovering READ discovering NOTIFY busyChanged)
    // The server has its first administrator (true while unknown).
    Q_PROPERTY(bool initialized READ initialized NOTIFY statusChanged)
    // The text of the error box; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // A message shown for a while (the empty discovery); empty otherwise.
    Q_PROPERTY(QString transientMessage READ transientMessage NOTIFY transientMessageChanged)
    // The servers the discovery sheet lists while it is open: {url, name}
    // maps ("name" empty when the server gave none).
    Q_PROPERTY(QVariantList discoveredServers READ discoveredServers NOTIFY discoverySheetChanged)
    Q_PROPERTY(bool discoverySheetOpen READ discoverySheetOpen NOTIFY discoverySheetChanged)
    // Hint of the public address field: an example fnOS relay address.
    Q_PROPERTY(QString externalAddressHint READ externalAddressHint CONSTANT)

public:
    // How long the transient message stays.
    static constexpr int kTransientMessageMs = 6000;

    explicit LoginPageController(QObject *parent = nullptr);
    ~LoginPageController() override;

    QString internalAddress() const { return _internalAddress; }
    QString externalAddress() const { return _externalAddress; }
    QString username() const { return _username; }
    QString password() const { return _password; }
    bool internalHttps() const { return _internalHttps; }
    bool externalHttps() const { return _externalHttps; }
    bool passwordVisible() const { return _passwordVisible; }
    // Set the text without the HTTPS rule (what a program puts in a field).
    void setInternalAddress(const QString &text);
    void setExternalAddress(const QString &text);
    void setUsername(const QString &text);
    void setPassword(const QString &text);
    void setPasswordVisible(bool visible);

    QString internalAddressError() const { return _internalAddressError; }
    QString externalAddressError() const { return _externalAddressError; }
    QString usernameError() const { return _usernameError; }
    QString passwordError() const { return _passwordError; }

    bool submitting() const { return _submitting; }
    bool discovering() const { return _discovering; }
    bool initialized() const;
    QString errorText() const;
    QString transientMessage() const { return _transientMessage; }
    QVariantList discoveredServers() const { return _discoveredServers; }
    bool discoverySheetOpen() const { return _sheetChoice.has_value(); }
    QString externalAddressHint() const;

    // The user typed into an address field: the text, and the field's HTTPS
    // switch follows a leading "https://" until it was clicked.
    Q_INVOKABLE void editInternalAddress(const QString &text);
    Q_INVOKABLE void editExternalAddress(const QString &text);
    // A click on an HTTPS box: the switch takes the value and stops
    // following the typed text.
    Q_INVOKABLE void setInternalHttpsByHand(bool checked);
    Q_INVOKABLE void setExternalHttpsByHand(bool checked);

    // Validates the form and runs the submit flow (nothing while one runs).
    Q_INVOKABLE void submit();
    // Finds servers on the LAN; opens the sheet or shows the empty message.
    Q_INVOKABLE void discoverLanServers();
    // The sheet closes with this server (an entry of discoveredServers) or
    // with nothing.
    Q_INVOKABLE void chooseDiscoveredServer(const QString &url);
    Q_INVOKABLE void dismissDiscoverySheet();
    // A server address handed back by the scanner page.
    Q_INVOKABLE void applyScannedAddress(const QString &text);
    // The QR hand-over reports its failures here.
    Q_INVOKABLE void setErrorText(const QString &text);
    // A message shown for `durationMs` (the scanner page's messages).
    Q_INVOKABLE void showTransientMessage(const QString &text, int durationMs = kTransientMessageMs);

    // The submit flow itself, for callers that wait for its end. Validation
    // failures leave it without a request.
    QCoro::Task<void> submitAndWait();
    QCoro::Task<void> discoverAndWait();

    // The address helpers of the form (public for tests).
    // Trims; a leading "https://" or "http://" (any case) is removed: the
    // HTTPS switch decides the scheme.
    static QString stripScheme(const QString &text);
    static bool addressStartsWithHttps(const QString &text);
    // The LAN address as a URL; throws ServerUrlError.
    QString internalBaseUrl() const;
    // The public address as a URL, or none (blank, or the untouched address
    // of the prefilled server while the LAN address changed).
    std::optional<QString> externalBaseUrl() const;

Q_SIGNALS:
    void formChanged();
    void validationChanged();
    void busyChanged();
    void statusChanged();
    void transientMessageChanged();
    void discoverySheetChanged();

private:
    // What a submit works with, taken from the form when it starts.
    struct Submission {
        QString username;
        QString password;
        QString internalText;
        QString externalText;
        QString lanUrl;
        std::optional<QString> publicUrl;
        // A malformed address, reported once any fnOS sign-in is done.
        std::exception_ptr addressFailure;
        bool viaFnos = false;
        QString fnosHost;
    };

    void _prefillIfReady();
    bool _validate();
    Submission _takeSubmission() const;
    // The submit's steps, in order: fnOS sign-in, addresses, sign-in. They
    // use no member, so that they may outlive the page.
    static QCoro::Task<void> _runSubmission(std::shared_ptr<AuthController> auth, Submission submission);
    static QCoro::Task<QString> _fnosSignIn(QString host, QString username, QString password);
    static QCoro::Task<void> _configureAddresses(std::shared_ptr<AuthController> auth, Submission submission,
                                                 std::optional<QString> fnosToken);
    static QCoro::Task<void> _signInOrRegister(std::shared_ptr<AuthController> auth, Submission submission);
    void _setSubmitting(bool value);
    void _setDiscovering(bool value);
    // Clears the box: the page's own error and the start-up check's.
    void _dismissErrors();
    void _setErrorText(std::optional<QString> text);

    std::shared_ptr<AuthController> _auth;
    std::shared_ptr<ServerConfigController> _config;

    QString _internalAddress;
    QString _externalAddress;
    QString _username;
    QString _password;
    bool _prefilled = false;
    bool _internalHttps = false;
    bool _externalHttps = false;
    bool _passwordVisible = false;
    bool _submitting = false;
    bool _discovering = false;
    std::optional<QString> _errorText;
    // Set once the user submits or searches: the start-up check's error is
    // about the old attempt and no longer shown.
    bool _startupErrorDismissed = false;
    std::optional<QString> _prefilledInternalAddress;
    std::optional<QString> _prefilledExternalAddress;
    bool _internalHttpsTouched = false;
    bool _externalHttpsTouched = false;

    QString _internalAddressError;
    QString _externalAddressError;
    QString _usernameError;
    QString _passwordError;

    QString _transientMessage;
    QTimer _transientTimer;
    QVariantList _discoveredServers;
    std::optional<Completer<std::optional<QString>>> _sheetChoice;
};

}  // namespace moravine
