// outputSummaryProvider: the audiobook plug-in page's view of the server's
// sound output and of the XiaoAI bridge
// (features/audiobooks/application/output_summaries.h), over
// localOutputStatusProvider, xiaoAiStatusProvider and xiaoAiConfigProvider,
// read at every call.

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/output_summaries.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/xiaoai_state.h"

#include <QPointer>

namespace moravine {

namespace {

// Keeps no summary of its own: each call builds a fresh one from the current holders, so there is
// nothing to invalidate when they change.
class CastingOutputSummaries : public OutputSummarySource {
public:
    explicit CastingOutputSummaries(ProviderContainer &container) : _container(&container) {}

    LocalOutputSummary localOutput() const override {
        LocalOutputSummary summary;
        // With the container gone, the caller gets the default summary instead of an error.
        if (!_container) return summary;
        const auto notifier = _container->read(localOutputStatusProvider);
        // Until a first status has been read there is nothing to copy, and the summary again stays
        // at its defaults.
        if (!notifier || !notifier->value()) return summary;
        // The reference points into the holder's own value; the local `notifier` keeps that holder
        // alive while the fields are copied.
        const LocalOutputStatus &status = *notifier->value();
        summary.online = status.online;
        summary.playing = status.isPlaying();
        summary.title = status.title.value_or(QString());
        return summary;
    }

    XiaoAiSummary xiaoAi() const override {
        XiaoAiSummary summary;
        if (!_container) return summary;
        // Status and settings are looked up independently, so `configured` can be filled in while
        // no status has been read yet.
        if (const auto status = _container->read(xiaoAiStatusProvider); status && status->state().value) {
            summary.device = status->state().value->deviceName.value_or(QString());
            summary.active = status->state().value->isActive;
        }
        if (const auto config = _container->read(xiaoAiConfigProvider)) summary.configured = config->state().isConfigured();
        return summary;
    }

    // The returned subscriptions follow the replacement of a holder, while the signal connections
    // made inside the callbacks follow changes within one. Without a container or a context the
    // list is empty and `changed` is not called.
    std::vector<ProviderSubscription> followChanges(QObject *context, std::function<void()> changed) override {
        std::vector<ProviderSubscription> subscriptions;
        if (!_container || !context) return subscriptions;
        // The callbacks capture the guard and `changed` but not `this`, so they depend on neither
        // this object nor a context that has been destroyed.
        const QPointer<QObject> guard(context);
        // Each holder's own changes, and the holder built anew.
        auto local = [guard, changed](const std::shared_ptr<LocalOutputNotifier> &notifier) {
            if (!guard || !notifier) return;
            // With the context as receiver, Qt ends the connection when either the context or this
            // holder is destroyed.
            QObject::connect(notifier.get(), &LocalOutputNotifier::stateChanged, guard.data(), changed);
            // A replaced holder may already differ from the old one without emitting anything, so
            // the change is reported at once.
            changed();
        };
        auto status = [guard, changed](const std::shared_ptr<XiaoAiStatusNotifier> &notifier) {
            if (!guard || !notifier) return;
            QObject::connect(notifier.get(), &XiaoAiStatusNotifier::stateChanged, guard.data(), changed);
            changed();
        };
        auto config = [guard, changed](const std::shared_ptr<XiaoAiConfigNotifier> &notifier) {
            if (!guard || !notifier) return;
            QObject::connect(notifier.get(), &XiaoAiConfigNotifier::stateChanged, guard.data(), changed);
            changed();
        };
        // Three holders feed the two summaries; `changed` does not say which one moved, so the
        // listener has to read both again.
        subscriptions.push_back(_container->listen<LocalOutputNotifier>(localOutputStatusProvider, local, true));
        subscriptions.push_back(_container->listen<XiaoAiStatusNotifier>(xiaoAiStatusProvider, status, true));
        subscriptions.push_back(_container->listen<XiaoAiConfigNotifier>(xiaoAiConfigProvider, config, true));
        return subscriptions;
    }

private:
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<OutputSummarySource> outputSummaryProvider(QStringLiteral("outputSummaryProvider"), madeWithContainer<OutputSummarySource, CastingOutputSummaries>(), ProviderLifetime::keepAlive);

}  // namespace moravine
