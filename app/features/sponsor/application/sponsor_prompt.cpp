/*
 * Carries one showing of the support dialog from the stored state to the statistics event.
 * showSponsorDialog takes the shared store and reporter from the provider container and passes
 * runSponsorPrompt a callback that opens the QML dialog. runSponsorPrompt wraps its store writes
 * and the report around that callback, so the sequence itself needs no view. The steps are awaited
 * one by one, and an exception from the store ends the run at that step.
 */
#include "features/sponsor/application/sponsor_prompt.h"

#include "core/network/http_api_provider.h"
#include "core/network/http_client_provider.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/widgets/qml_dialog_runner.h"
#include "features/updates/application/update_service_config.h"

#include <QPointer>
#include <QQuickItem>

namespace moravine {

namespace {

const QString kDialogSource = QStringLiteral("qrc:/qt/qml/Moravine/features/sponsor/presentation/SponsorDialog.qml");

// The host is held weakly because the item can be destroyed during the store steps that run before
// the dialog opens. None then tells runSponsorPrompt that there is no answer to store.
QCoro::Task<std::optional<SponsorDialogChoice>> askInView(QPointer<QQuickItem> host, QString eventHost) {
    if (!host || !host->window()) co_return std::nullopt;
    auto run = runQmlDialog(host, kDialogSource, {{QStringLiteral("statisticsHost"), eventHost}});
    const QString answer = co_await std::move(run);
    SponsorDialogChoice choice;
    // A mute answer leaves the decision empty. A text other than "mute", "claimed" or "dismissed"
    // leaves both fields unset, which reads as closed without a button.
    if (answer == u"mute") choice.mute = true;
    else choice.decision = sponsorDecisionFromName(answer);
    co_return choice;
}

}  // namespace

const Provider<SponsorStateStore> sponsorStateStoreProvider(
    QStringLiteral("sponsorStateStoreProvider"),
    madeOver<SponsorStateStore, StoredSponsorStateStore>(preferenceStoreProvider), ProviderLifetime::keepAlive);

const Provider<SponsorBaselineApi> sponsorBaselineApiProvider(QStringLiteral("sponsorBaselineApiProvider"),
                                                              madeWithHttpClient<SponsorBaselineApi>(),
                                                              ProviderLifetime::keepAlive);

const Provider<SponsorReportApi> sponsorReportApiProvider(
    QStringLiteral("sponsorReportApiProvider"),
    [](ProviderRef &ref) {
        return std::make_shared<SponsorReportApi>(ref.read(updateServiceConfigProvider)->sponsorEventUrl());
    },
    ProviderLifetime::keepAlive);

QCoro::Task<std::optional<SponsorDecision>> runSponsorPrompt(
    std::shared_ptr<SponsorStateStore> store, std::shared_ptr<SponsorReportApi> reporter,
    std::function<QCoro::Task<std::optional<SponsorDialogChoice>>()> ask, std::function<QDateTime()> now) {
    if (!now) now = [] { return QDateTime::currentDateTimeUtc(); };
    auto load = store->load();
    // The snapshot predates this showing. Its reported flag and install id are what the report
    // step uses after the dialog has closed.
    const SponsorState state = co_await std::move(load);
    auto shown = store->recordShown(now());
    co_await std::move(shown);

    auto asking = ask();
    const std::optional<SponsorDialogChoice> choice = co_await std::move(asking);
    if (!choice) co_return std::nullopt;
    if (choice->mute) {
        auto mute = store->setMuted(true);
        co_await std::move(mute);
    }
    if (!choice->decision) co_return std::nullopt;

    // The clock is read again, so the last showing moves from the opening of the dialog to the
    // moment of the answer.
    auto record = store->recordDecision(*choice->decision, now());
    co_await std::move(record);
    // Without a reporter the decision is still stored and returned. A send that is not accepted
    // leaves the flag unset, so the decision of a later showing is sent instead.
    if (!state.reported && reporter) {
        auto send = reporter->report(sponsorDecisionName(*choice->decision), state.installId);
        const bool accepted = co_await std::move(send);
        if (accepted) {
            auto mark = store->markReported();
            co_await std::move(mark);
        }
    }
    co_return choice->decision;
}

QCoro::Task<std::optional<SponsorDecision>> showSponsorDialog(QQuickItem *context) {
    QPointer<QQuickItem> host = context;
    auto &container = ProviderContainer::instance();
    auto store = container.read(sponsorStateStoreProvider);
    auto reporter = container.read(sponsorReportApiProvider);
    const QString eventHost = reporter->endpoint().host();
    auto run = runSponsorPrompt(store, reporter, [host, eventHost] { return askInView(host, eventHost); });
    co_return co_await std::move(run);
}

}  // namespace moravine
