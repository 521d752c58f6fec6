/*
 * Decides whether the storage notice shows, by comparing the current session's token with the one
 * last dismissed; a state change or a dismissal makes the page ask again.
 */
#include "features/auth/presentation/session_storage_notice.h"

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "l10n/app_localizations.h"

namespace moravine {

SessionStorageNotice::SessionStorageNotice(QObject *parent)
    : QObject(parent), _auth(ProviderContainer::instance().read(authControllerProvider)) {
    connect(_auth.get(), &AuthController::stateChanged, this, &SessionStorageNotice::changed);
}

bool SessionStorageNotice::shown() const {
    if (!_auth->sessionNotRemembered() || !_auth->hasSession()) return false;
    // hasSession() above guards this access. A session with a different token brings the notice
    // back.
    return _auth->state()->session->token != _dismissedToken;
}

QString SessionStorageNotice::message() const {
    return AppLocalizations::of().text(QStringLiteral("auth.sessionNotRemembered"));
}

void SessionStorageNotice::dismiss() {
    if (!_auth->hasSession()) return;
    _dismissedToken = _auth->state()->session->token;
    Q_EMIT changed();
}

}  // namespace moravine
