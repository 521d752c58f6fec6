#pragma once
// The support prompt's stored state, the server's usage baseline and the
// rule that decides whether the prompt is shown on its own.
//
// The prompt may show once the app has been in use for 30 days, at most once
// every 30 days, never after "claimed" and never while muted. The start of
// use is the local first launch, moved earlier when the user's server says
// both the server and the account are older.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace moravine {

enum class SponsorDecision { claimed, dismissed };

// "claimed" / "dismissed".
QString sponsorDecisionName(SponsorDecision decision);
// Exactly "claimed" or "dismissed"; anything else (other case too) is none.
std::optional<SponsorDecision> sponsorDecisionFromName(const QString &name);

struct SponsorState {
    std::optional<QDateTime> firstLaunchAt;
    std::optional<SponsorDecision> decision;
    std::optional<QDateTime> lastShownAt;
    bool muted = false;
    bool reported = false;
    QString installId;
};

struct SponsorBaseline {
    std::optional<QDateTime> instanceFirstSeenAt;
    std::optional<QDateTime> userCreatedAt;

    // The later of the two; the one present; none.
    std::optional<QDateTime> effectiveStart() const;
};

inline constexpr std::chrono::seconds sponsorPromptInterval{30 * 24 * 3600};

bool shouldShowSponsorPrompt(const SponsorState &state, const std::optional<QDateTime> &baselineStart,
                             const QDateTime &now);
// The same at the current time.
bool shouldShowSponsorPrompt(const SponsorState &state, const std::optional<QDateTime> &baselineStart);

// UTC, "2026-01-02T03:04:05.678Z" (milliseconds).
QString formatSponsorTime(const QDateTime &time);
// Lenient ISO-8601; an offset is converted to UTC; none when unreadable.
std::optional<QDateTime> parseSponsorTime(const QString &text);

}  // namespace moravine
