/*
 * Turns a caught failure into the sentence shown to the user. castFailureText rethrows the pointer
 * so that the catch clauses can sort it by type: exceptions of the casting code bring their own
 * message, an HTTP failure of a request marked for a cast device is worded as the device's, and
 * whatever is left falls through to FailureText. runCastStep runs one action and uses that text,
 * so its caller receives an outcome instead of an exception.
 */
#include "features/casting/application/cast_failure_text.h"

#include "core/network/http_failure.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/remote_output_tracks.h"
#include "features/casting/data/airplay_client.h"
#include "features/casting/data/dlna_client.h"
#include "features/casting/data/xiaoai_bridge_api.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

namespace moravine {

namespace {

// A renderer on the network, not the server, failed the exchange.
QString deviceFailureText(const HttpFailure &failure) {
    const AppLocalizations &l10n = AppLocalizations::of();
    // An answer with an error status is told by its code, whatever the failure's kind; the kinds
    // below matter when no response came.
    if (failure.response())
        return l10n.text(QStringLiteral("casting.deviceProblem"),
                         {{QStringLiteral("code"), failure.response()->statusCode}});
    switch (failure.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout: return l10n.text(QStringLiteral("casting.deviceTimedOut"));
    default: return l10n.text(QStringLiteral("casting.deviceUnreachable"));
    }
}

}  // namespace

QString castFailureText(std::exception_ptr failure) {
    if (!failure) return FailureText::of(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const DlnaException &e) {
        return e.message();
    } catch (const AirPlayException &e) {
        return e.message();
    } catch (const XiaoAiBridgeException &e) {
        return e.message();
    } catch (const CastRefused &e) {
        return e.message();
    } catch (const RemoteOutputError &e) {
        return e.message();
    } catch (const HttpFailure &e) {
        // Without the mark the handler ends without returning, and the general text below treats
        // it as a server failure.
        if (e.requestOptions().marked(kCastDeviceRequest)) return deviceFailureText(e);
    } catch (...) {
    }
    return FailureText::of(failure);
}

QCoro::Task<CastStepOutcome> runCastStep(std::function<QCoro::Task<void>()> make, QString done, QString failKey,
                                         QVariantMap failArgs) {
    try {
        // Made inside the try, so an exception thrown while the task is being created also becomes
        // a failed outcome.
        auto step = make();
        co_await std::move(step);
        co_return CastStepOutcome{false, done};
    } catch (...) {
        // Replaces an "error" entry the caller may have put into failArgs.
        failArgs.insert(QStringLiteral("error"), castFailureText(std::current_exception()));
    }
    co_return CastStepOutcome{true, AppLocalizations::of().text(failKey, failArgs)};
}

}  // namespace moravine
