#pragma once
// What the audiobook plug-in page shows of the server's sound output and of
// the XiaoAI bridge. The audiobooks feature owns this port; the casting
// feature defines the provider over its status and settings holders
// (features/casting/application/output_summaries_binding.cpp).

#include "core/providers/provider.h"
#include "core/providers/provider_container.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace moravine {

struct LocalOutputSummary {
    bool online = false;   // the service answered its last status read
    bool playing = false;
    QString title;         // what plays (may be empty)
};

struct XiaoAiSummary {
    QString device;        // the speaker the bridge reports (empty: none)
    bool active = false;   // that speaker plays
    bool configured = false;
};

class OutputSummarySource {
public:
    virtual ~OutputSummarySource() = default;
    virtual LocalOutputSummary localOutput() const = 0;
    virtual XiaoAiSummary xiaoAi() const = 0;
    // Calls `changed` at every change of either while the subscriptions and
    // `context` live.
    [[nodiscard]] virtual std::vector<ProviderSubscription> followChanges(QObject *context, std::function<void()> changed) = 0;
};

extern const Provider<OutputSummarySource> outputSummaryProvider;

}  // namespace moravine
