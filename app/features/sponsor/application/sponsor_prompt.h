#pragma once
// The support prompt, as the root view reaches it: its stored state, the
// server's baseline, the rule that decides whether to show it and the
// dialog.
//
// Until the support prompt is built, loading its state fails (so the prompt
// is never considered), the rule says no and the dialog shows nothing; each
// reports once that it is unbound.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

class QQuickItem;

namespace moravine {

struct SponsorState {};

class SponsorStateStore {
public:
    virtual ~SponsorStateStore() = default;
    // The stored state (on first use it also records the first launch).
    virtual QCoro::Task<SponsorState> load();
};

struct SponsorBaseline {
    QDateTime effectiveStart;
};

class SponsorBaselineApi {
public:
    virtual ~SponsorBaselineApi() = default;
    // The server's baseline, or none.
    virtual QCoro::Task<std::optional<SponsorBaseline>> fetch();
};

extern const Provider<SponsorStateStore> sponsorStateStoreProvider;
extern const Provider<SponsorBaselineApi> sponsorBaselineApiProvider;

bool shouldShowSponsorPrompt(const SponsorState &state, const std::optional<QDateTime> &effectiveStart);

// Shows the support dialog over `context` and records its showing and the
// user's answer; completes when it closes.
QCoro::Task<void> showSponsorDialog(QQuickItem *context);

}  // namespace moravine
