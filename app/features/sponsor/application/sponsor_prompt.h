#pragma once
// The support prompt, as the root view and the About page reach it: its
// stored state, the server's baseline, the statistics event, the rule that
// decides whether the prompt shows on its own, and the dialog.
//
//   auto run = showSponsorDialog(host);
//   const std::optional<SponsorDecision> decision = co_await std::move(run);
//
// The showing is recorded before the dialog opens (a prompt closed without
// an answer counts as shown). A decision is stored; the first decision that
// the maker's service accepts is the only event ever sent from this
// installation. "Don't show again" stores the muted switch.

#include "core/providers/provider.h"
#include "features/sponsor/data/sponsor_apis.h"
#include "features/sponsor/data/sponsor_state_store.h"
#include "features/sponsor/domain/sponsor_models.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace moravine {

extern const Provider<SponsorStateStore> sponsorStateStoreProvider;
// Rebuilt when the shared client of the signed-in server changes.
extern const Provider<SponsorBaselineApi> sponsorBaselineApiProvider;
extern const Provider<SponsorReportApi> sponsorReportApiProvider;

// What the user did in the dialog.
struct SponsorDialogChoice {
    std::optional<SponsorDecision> decision;  // none: closed without a button
    bool mute = false;                         // "Do not ask again"
};

// The dialog's steps without the view: load, record the showing, ask, store
// the answer, send the event once. `ask` answers none when the dialog could
// not be shown. Throws when the store cannot be written.
QCoro::Task<std::optional<SponsorDecision>> runSponsorPrompt(
    std::shared_ptr<SponsorStateStore> store, std::shared_ptr<SponsorReportApi> reporter,
    std::function<QCoro::Task<std::optional<SponsorDialogChoice>>()> ask,
    std::function<QDateTime()> now = {});

// Shows the support dialog over `context`; completes when it closes.
QCoro::Task<std::optional<SponsorDecision>> showSponsorDialog(QQuickItem *context);

}  // namespace moravine
