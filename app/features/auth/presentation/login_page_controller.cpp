/*
 * Runs the login form: it fills in the saved server once, checks the fields, signs in or registers
 * the first admin, and searches the local network for servers. A submission copies the form and
 * then works on process-wide objects, in the order fnOS sign-in where needed, addresses, then
 * account. Both long operations are coroutines that hold a QPointer to the page and test it after
 * waiting, because the page may be destroyed meanwhile. Their results return to QML through the
 * form, status, busy, transient message and sheet signals.
 */
#include "features/auth/presentation/login_page_controller.h"

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/network/fnos_credential_store.h"
#include "core/providers/provider_container.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/lan_server_discovery.h"
#include "features/auth/presentation/login_error_message.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"

#include <QVariantMap>

namespace moravine {

namespace {

// The discovery's failure in the user's words: the local network could not
// be opened for the search, or what the failure means.
QString failureText(std::exception_ptr error) {
    // The rethrow exposes the type, so a socket that could not be opened gets its own sentence;
    // other failures fall through to the general wording.
    try {
        std::rethrow_exception(error);
    } catch (const DiscoverySocketError &) {
        // The discovery has logged the socket's message.
        return catalogText("login.discoveryNoNetwork");
    } catch (...) {
    }
    return FailureText::of(error);
}

// Whether a normalisation of the address with the switch succeeds.
bool isValidAddress(const QString &raw, bool https) {
    try {
        normalizeServerAddress(raw, https);
        return true;
    } catch (const ServerUrlError &) {
        return false;
    }
}

}  // namespace

// The configuration may be loaded already or arrive later. The prefill is therefore tried at the
// end of the constructor and again on each change of the configuration, and a flag in
// _prefillIfReady() lets it happen once.
LoginPageController::LoginPageController(QObject *parent) : QObject(parent) {
    ProviderContainer &container = ProviderContainer::instance();
    _auth = container.read(authControllerProvider);
    _config = container.read(serverConfigControllerProvider);
    connect(_auth.get(), &AuthController::stateChanged, this, &LoginPageController::statusChanged);
    connect(_config.get(), &ServerConfigController::stateChanged, this, [this]() {
        _prefillIfReady();
        Q_EMIT statusChanged();
    });
    _transientTimer.setSingleShot(true);
    connect(&_transientTimer, &QTimer::timeout, this, [this]() {
        _transientMessage.clear();
        Q_EMIT transientMessageChanged();
    });
    _prefillIfReady();
}

LoginPageController::~LoginPageController() {
    // An open sheet closes with nothing; the discovery run then drops its
    // result because the page is gone.
    if (_sheetChoice) _sheetChoice->complete(std::nullopt);
}

// ---- texts of the form -------------------------------------------------------------

void LoginPageController::setInternalAddress(const QString &value) {
    if (_internalAddress == value) return;
    _internalAddress = value;
    Q_EMIT formChanged();
}

void LoginPageController::setExternalAddress(const QString &value) {
    if (_externalAddress == value) return;
    _externalAddress = value;
    Q_EMIT formChanged();
}

void LoginPageController::setUsername(const QString &value) {
    if (_username == value) return;
    _username = value;
    Q_EMIT formChanged();
}

void LoginPageController::setPassword(const QString &value) {
    if (_password == value) return;
    _password = value;
    Q_EMIT formChanged();
}

void LoginPageController::setPasswordVisible(bool visible) {
    if (_passwordVisible == visible) return;
    _passwordVisible = visible;
    Q_EMIT formChanged();
}

void LoginPageController::editInternalAddress(const QString &value) {
    _internalAddress = value;
    if (!_internalHttpsTouched) _internalHttps = addressStartsWithHttps(value);
    Q_EMIT formChanged();
}

void LoginPageController::editExternalAddress(const QString &value) {
    _externalAddress = value;
    if (!_externalHttpsTouched) _externalHttps = addressStartsWithHttps(value);
    Q_EMIT formChanged();
}

// From here on typing no longer moves the switch; the mark stays through a discovery or a scan,
// though those may still set the switch themselves.
void LoginPageController::setInternalHttpsByHand(bool checked) {
    _internalHttps = checked;
    _internalHttpsTouched = true;
    Q_EMIT formChanged();
}

void LoginPageController::setExternalHttpsByHand(bool checked) {
    _externalHttps = checked;
    _externalHttpsTouched = true;
    Q_EMIT formChanged();
}

QString LoginPageController::externalAddressHint() const {
    return QStringLiteral("5ddd-xxxx.") + fnosRelayDomains().primary + QLatin1String(kFnosAppPath);
}

// ---- status ------------------------------------------------------------------------

bool LoginPageController::initialized() const { return _auth->isInitialized(); }

// Gives the first text that applies: a message set by this page, nothing once the startup error
// was dismissed, the server's ending of the session, then the failed startup check. A page message
// wins even after a dismissal, because it is tested first.
QString LoginPageController::errorText() const {
    if (_errorText) return *_errorText;
    if (_startupErrorDismissed) return {};
    if (_auth->sessionEndedByServer()) return catalogText("failure.signedOut");
    if (!_auth->hasError()) return {};
    const bool configLoaded = _config->status() == ServerConfigController::Status::data && _config->current();
    // With a loaded configuration that names no server yet, the failed check stays silent. While
    // the configuration is still loading or has failed, the error is shown.
    if (configLoaded && !_config->current()->configured) return {};
    return catalogText("login.initializationCheckFailed",
                       {{QStringLiteral("message"), loginErrorMessage(_auth->error(), AppLocalizations::of())}});
}

void LoginPageController::setErrorText(const QString &value) {
    // An empty text removes the page's own message, after which a startup error that was not
    // dismissed can show again.
    _setErrorText(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
}

void LoginPageController::_setErrorText(std::optional<QString> value) {
    if (_errorText == value) return;
    _errorText = std::move(value);
    Q_EMIT statusChanged();
}

// Clears both sources of error text. The page message may come back through _setErrorText(), but
// nothing here lowers the dismissed flag, so the startup error stays hidden for the life of the
// page.
void LoginPageController::_dismissErrors() {
    _errorText.reset();
    _startupErrorDismissed = true;
    Q_EMIT statusChanged();
}

void LoginPageController::_setSubmitting(bool value) {
    if (_submitting == value) return;
    _submitting = value;
    Q_EMIT busyChanged();
}

void LoginPageController::_setDiscovering(bool value) {
    if (_discovering == value) return;
    _discovering = value;
    Q_EMIT busyChanged();
}

void LoginPageController::showTransientMessage(const QString &message, int durationMs) {
    _transientMessage = message;
    // start() restarts a running timer, so a new message gets its full time and is not cut short
    // by the one before it. Zero or a negative duration means the default.
    _transientTimer.start(durationMs > 0 ? durationMs : kTransientMessageMs);
    Q_EMIT transientMessageChanged();
}

// ---- prefill -----------------------------------------------------------------------

void LoginPageController::_prefillIfReady() {
    if (_prefilled || !_config->current()) return;
    // Set before the fields are filled, so later configuration changes, such as those from saving
    // new addresses during a submission, do not overwrite what the user typed.
    _prefilled = true;
    const ServerConfig &config = *_config->current();
    if (!config.configured) {
        _internalAddress.clear();
        _externalAddress.clear();
        _internalHttps = false;
        _externalHttps = false;
        // Empty but present: the page was prefilled with nothing. externalBaseUrl() compares
        // against this, and a typed external address never equals the empty text, so it is kept.
        _prefilledInternalAddress = QString();
        _prefilledExternalAddress = QString();
    } else {
        // A configuration without a separate internal address shows its base address in the
        // internal field.
        const QString internal = config.internalBaseUrl.value_or(config.baseUrl);
        _internalAddress = serverAddressForEditing(internal);
        _internalHttps = serverUrlUsesHttps(internal);
        // Trimmed, because externalBaseUrl() compares it with the trimmed field; otherwise stray
        // spaces would pass for an edit.
        _prefilledInternalAddress = _internalAddress.trimmed();
        _externalAddress = config.externalBaseUrl ? serverAddressForEditing(*config.externalBaseUrl) : QString();
        _externalHttps = config.externalBaseUrl && serverUrlUsesHttps(*config.externalBaseUrl);
        _prefilledExternalAddress = _externalAddress.trimmed();
    }
    Q_EMIT formChanged();
}

// ---- address helpers ---------------------------------------------------------------

QString LoginPageController::stripScheme(const QString &value) {
    const QString trimmed = value.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.startsWith(QLatin1String("https://"))) return trimmed.mid(8);
    if (lower.startsWith(QLatin1String("http://"))) return trimmed.mid(7);
    return trimmed;
}

bool LoginPageController::addressStartsWithHttps(const QString &value) {
    return value.trimmed().toLower().startsWith(QLatin1String("https://"));
}

QString LoginPageController::internalBaseUrl() const {
    return normalizeServerAddress(stripScheme(_internalAddress), _internalHttps);
}

std::optional<QString> LoginPageController::externalBaseUrl() const {
    const QString external = _externalAddress.trimmed();
    if (external.isEmpty()) return std::nullopt;
    // An external address left as prefilled belongs to the old server once the internal one has
    // changed. With "nas1" and "pub1" prefilled, changing just the internal field to "nas2" gives
    // none, so "pub1" is not saved beside the new server; editing the external field too keeps it.
    if (_prefilledInternalAddress && _internalAddress.trimmed() != *_prefilledInternalAddress &&
        _prefilledExternalAddress && external == *_prefilledExternalAddress)
        return std::nullopt;
    return normalizeServerAddress(stripScheme(_externalAddress), _externalHttps);
}

// ---- validation --------------------------------------------------------------------

bool LoginPageController::_validate() {
    // Every field is checked before the result is formed, so the form can mark all its errors at
    // once. The external address may be empty; the password is not trimmed, so one made of spaces
    // passes.
    const QString invalidAddress = catalogText("login.invalidAddress");
    _internalAddressError = isValidAddress(_internalAddress, _internalHttps) ? QString() : invalidAddress;
    _externalAddressError = _externalAddress.trimmed().isEmpty() || isValidAddress(_externalAddress, _externalHttps)
                                ? QString()
                                : invalidAddress;
    _usernameError = _username.trimmed().isEmpty() ? catalogText("login.username") : QString();
    _passwordError = _password.isEmpty() ? catalogText("login.password") : QString();
    Q_EMIT validationChanged();
    return _internalAddressError.isEmpty() && _externalAddressError.isEmpty() && _usernameError.isEmpty() &&
           _passwordError.isEmpty();
}

// ---- submit ------------------------------------------------------------------------

void LoginPageController::submit() { submitAndWait(); }

// Takes its arguments by value, so the coroutine owns them across each wait and does not depend on
// the form's fields. It returns the token that the address step sends along.
QCoro::Task<QString> LoginPageController::_fnosSignIn(QString host, QString username, QString password) {
    // Only the process-wide objects are used here: the page may go away
    // while the sign-in runs.
    ProviderContainer &container = ProviderContainer::instance();
    const std::shared_ptr<FnosAuthClient> client = container.read(fnosAuthClientProvider);
    const std::shared_ptr<FnosCredentialStore> credentials = container.read(fnosCredentialStoreProvider);
    QCoro::Task<FnosAuthResult> signingIn = client->authenticate(host, username, password);
    const FnosAuthResult result = co_await signingIn;
    QString token = result.token;
    // The long token stands in when the ordinary one is empty; if both are empty, the caller
    // receives an empty text, not an absent value.
    if (token.isEmpty() && result.longToken && !result.longToken->isEmpty()) token = *result.longToken;
    // Reached after a successful sign-in, since a failed one throws above; refused credentials are
    // therefore not stored.
    QCoro::Task<void> storing = credentials->write(FnosCredentials{host, username, password});
    co_await storing;
    co_return token;
}

// Copies all that the submission needs out of the form at one moment, so the steps that follow
// need neither the page nor its fields.
LoginPageController::Submission LoginPageController::_takeSubmission() const {
    Submission submission;
    submission.username = _username.trimmed();
    submission.password = _password;
    submission.internalText = _internalAddress.trimmed();
    submission.externalText = _externalAddress.trimmed();
    // The URLs as the form gives them now (the form is disabled meanwhile);
    // a failure of either belongs to the address step, after any fnOS
    // sign-in.
    try {
        submission.lanUrl = internalBaseUrl();
        submission.publicUrl = externalBaseUrl();
    } catch (...) {
        // Kept instead of thrown, so that _configureAddresses() can raise it in its proper turn.
        // If the internal address fails, the external one is not computed.
        submission.addressFailure = std::current_exception();
    }
    // An fnOS NAS named by either address signs in there first.
    const std::shared_ptr<FnosConnectResolver> resolver =
        ProviderContainer::instance().read(fnosConnectResolverProvider);
    const bool internalIsFnos = resolver->isFnosIdentifier(submission.internalText);
    submission.viaFnos = internalIsFnos || resolver->isFnosIdentifier(submission.externalText);
    // The internal address wins when both name an fnOS NAS. When neither does, this value holds
    // the external text but is not read, because its readers test viaFnos first.
    submission.fnosHost = internalIsFnos ? submission.internalText : submission.externalText;
    return submission;
}

QCoro::Task<void> LoginPageController::_configureAddresses(std::shared_ptr<AuthController> auth, Submission submission,
                                                           std::optional<QString> fnosToken) {
    // Saving the addresses health-checks them; after a failure of an fnOS
    // submit, one more fnOS sign-in and one more try.
    std::exception_ptr configureFailure;
    try {
        if (submission.addressFailure) std::rethrow_exception(submission.addressFailure);
        QCoro::Task<void> configuring = auth->configureServerAddresses(submission.lanUrl, submission.publicUrl, fnosToken);
        co_await configuring;
    } catch (...) {
        // Without an fnOS sign-in there is nothing to renew, so the failure goes straight to the
        // caller.
        if (!submission.viaFnos) throw;
        // Stored for use after the handler, because C++ does not allow co_await inside a catch
        // block and the retry has to wait.
        configureFailure = std::current_exception();
    }
    if (!configureFailure) co_return;
    DiagLog::warn(QStringLiteral("auth"), QStringLiteral("login_configure_retry_after_fnos"), {}, configureFailure);
    QCoro::Task<QString> signingInAgain = _fnosSignIn(submission.fnosHost, submission.username, submission.password);
    // The new token replaces the first one, so the second attempt does not repeat a token the
    // server may have stopped accepting. A failure from here on is not caught, which limits the
    // retry to one.
    fnosToken = co_await signingInAgain;
    // A malformed address is no better after the second sign-in; it is raised again here before
    // its unset URLs could be used.
    if (submission.addressFailure) std::rethrow_exception(submission.addressFailure);
    QCoro::Task<void> configuringAgain = auth->configureServerAddresses(submission.lanUrl, submission.publicUrl, fnosToken);
    co_await configuringAgain;
}

QCoro::Task<void> LoginPageController::_signInOrRegister(std::shared_ptr<AuthController> auth, Submission submission) {
    QCoro::Task<bool> checking = auth->refreshServerInitialization();
    // The server's answer chooses the path: an initialised server gets a login, a new one gets its
    // first admin from the same name and password.
    const bool initialized = co_await checking;
    if (initialized) {
        QCoro::Task<void> signingIn = auth->login(submission.username, submission.password);
        co_await signingIn;
    } else {
        QCoro::Task<void> registering = auth->registerAdmin(submission.username, submission.password);
        co_await registering;
    }
}

// Chains the steps; an exception in one skips the rest. The token stays absent for an ordinary
// server, which differs from the empty text an fnOS sign-in may return. Owning copies of the
// controller pointer and the submission keep both alive while the steps wait.
QCoro::Task<void> LoginPageController::_runSubmission(std::shared_ptr<AuthController> auth, Submission submission) {
    std::optional<QString> fnosToken;
    if (submission.viaFnos) {
        QCoro::Task<QString> signingIn = _fnosSignIn(submission.fnosHost, submission.username, submission.password);
        fnosToken = co_await signingIn;
    }
    QCoro::Task<void> configuring = _configureAddresses(auth, submission, fnosToken);
    co_await configuring;
    QCoro::Task<void> signingIn = _signInOrRegister(auth, submission);
    co_await signingIn;
}

QCoro::Task<void> LoginPageController::submitAndWait() {
    // The order matters: a second call during a submission returns before validation, so it does
    // not disturb the error marks on the form.
    if (_submitting || !_validate()) co_return;
    // Turns null when the page is destroyed. After each wait it must be tested before a member is
    // touched, since "this" may then point to a deleted object.
    QPointer<LoginPageController> page(this);
    _setSubmitting(true);
    _dismissErrors();
    // The user asks anew: the keyring may prompt again even right after a
    // refusal, once for the whole submission (addresses, then the session).
    ProviderContainer::instance().read(secureStoreProvider)->askAgain();

    std::exception_ptr failure;
    try {
        // Runs on the process-wide objects only: the page may go meanwhile.
        QCoro::Task<void> running = _runSubmission(_auth, _takeSubmission());
        co_await running;
    } catch (...) {
        // Only stored here; the failure is logged and shown further down, once it is known that
        // the page still exists.
        failure = std::current_exception();
    }
    // The outcome is shown only while the page is.
    if (!page) co_return;
    if (failure) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("login_submit_failed"), {}, failure);
        _setErrorText(loginErrorMessage(failure, AppLocalizations::of()));
    }
    _setSubmitting(false);
}

// ---- LAN discovery -----------------------------------------------------------------

void LoginPageController::discoverLanServers() { discoverAndWait(); }

QCoro::Task<void> LoginPageController::discoverAndWait() {
    // One search at a time, and none while a submission is using the addresses that a found server
    // would replace.
    if (_discovering || _submitting) co_return;
    QPointer<LoginPageController> page(this);
    // 1.
    _setDiscovering(true);
    _dismissErrors();
    try {
        // 2.
        const std::shared_ptr<LanServerDiscovery> discovery =
            ProviderContainer::instance().read(lanServerDiscoveryProvider);
        QCoro::Task<QList<DiscoveredServer>> discovering = discovery->discover();
        const QList<DiscoveredServer> servers = co_await discovering;
        // 3.
        if (!page) co_return;
        if (servers.isEmpty()) {
            // 4.
            showTransientMessage(catalogText("login.discoveryEmpty"), kTransientMessageMs);
        } else {
            // 5. The sheet lists the servers in the order found and closes
            // with one of them or with nothing.
            QVariantList rows;
            // The sheet needs plain values for QML, so each server becomes a map; a server without
            // a name gets an empty text.
            for (const DiscoveredServer &server : servers) {
                rows << QVariantMap{{QStringLiteral("url"), server.url},
                                    {QStringLiteral("name"), server.name.value_or(QString())}};
            }
            _discoveredServers = rows;
            // The promise and its future are ready before the signal opens the sheet, so a choice
            // made while the signal is being handled already has a receiver.
            _sheetChoice.emplace();
            QCoro::Task<std::optional<QString>> choosing = _sheetChoice->future();
            Q_EMIT discoverySheetChanged();
            // Waits for chooseDiscoveredServer(), dismissDiscoverySheet() or the destructor. The
            // destructor completes the choice with nothing, and the test of the page that follows
            // then ends the run before a member is used.
            const std::optional<QString> chosen = co_await choosing;
            if (!page) co_return;
            // Without a pending choice, late calls from a closing sheet do nothing. The rows are
            // cleared after the wait, so they stay valid while chooseDiscoveredServer() walks
            // through them.
            _sheetChoice.reset();
            _discoveredServers.clear();
            Q_EMIT discoverySheetChanged();
            // 6. The touched marks and prefilled values stay as they are.
            if (chosen) {
                _internalAddress = serverAddressForEditing(*chosen);
                _internalHttps = serverUrlUsesHttps(*chosen);
                Q_EMIT formChanged();
            }
        }
    } catch (...) {
        // 7.
        const std::exception_ptr failure = std::current_exception();
        // A search that fails after the page has gone ends silently, as there is nowhere left to
        // show the text.
        if (!page) co_return;
        _setErrorText(catalogText("login.discoveryFailed", {{QStringLiteral("error"), failureText(failure)}}));
    }
    // 8.
    if (page) _setDiscovering(false);
}

// Accepts a URL only if the sheet lists it; any other text leaves the sheet open and the run
// waiting.
void LoginPageController::chooseDiscoveredServer(const QString &url) {
    if (!_sheetChoice) return;
    for (const QVariant &row : std::as_const(_discoveredServers)) {
        if (row.toMap().value(QStringLiteral("url")).toString() == url) {
            _sheetChoice->complete(url);
            return;
        }
    }
}

void LoginPageController::dismissDiscoverySheet() {
    // Completing with nothing wakes discoverAndWait(), which closes the sheet and leaves the
    // address as it was.
    if (_sheetChoice) _sheetChoice->complete(std::nullopt);
}

// ---- scanner page ------------------------------------------------------------------

void LoginPageController::applyScannedAddress(const QString &value) {
    // A blank scan is ignored and does not clear the field. A usable one replaces the internal
    // address and its switch but sets no touched mark, so later typing can still move the switch
    // if it was never set by hand.
    if (value.trimmed().isEmpty()) return;
    try {
        _internalAddress = serverAddressForEditing(value);
        _internalHttps = serverUrlUsesHttps(value);
    } catch (const ServerUrlError &) {
        // Not a server address: the field keeps what it had.
        return;
    }
    Q_EMIT formChanged();
}

}  // namespace moravine
