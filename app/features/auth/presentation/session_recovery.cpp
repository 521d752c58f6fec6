/*
 * Offers two ways to leave an offline session, both through run(), which differs only in the
 * controller call it makes. _busy lets one of them run at a time, and the controller's
 * stateChanged makes the page read offline again.
 */
#include "features/auth/presentation/session_recovery.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"

#include <QPointer>

namespace moravine {

SessionRecovery::SessionRecovery(QObject *parent)
    : QObject(parent), _auth(ProviderContainer::instance().read(authControllerProvider)) {
    connect(_auth.get(), &AuthController::stateChanged, this, &SessionRecovery::changed);
}

bool SessionRecovery::offline() const { return _auth->hasSession() && _auth->isOfflineAuthenticated(); }

void SessionRecovery::changeServer() {
    if (!_busy) run(this, _auth, true);
}

void SessionRecovery::signOut() {
    if (!_busy) run(this, _auth, false);
}

QCoro::Task<void> SessionRecovery::run(QPointer<SessionRecovery> self, std::shared_ptr<AuthController> auth,
                                       bool keepAccounts) {
    // Set before the first wait, so a second click on either button finds it and is ignored.
    self->_busy = true;
    Q_EMIT self->changed();
    try {
        // Runs on the process-wide controller: this view may go meanwhile
        // (the sign-out itself replaces the page).
        QCoro::Task<void> leaving = keepAccounts ? auth->prepareAccountLogin() : auth->logout();
        co_await leaving;
    } catch (...) {
        // A failure is only logged; the view then leaves the busy state and the user can try
        // again.
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("session_recovery_failed"), {}, std::current_exception());
    }
    if (!self) co_return;
    self->_busy = false;
    Q_EMIT self->changed();
}

}  // namespace moravine
