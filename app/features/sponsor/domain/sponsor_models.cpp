/*
 * Decides whether the prompt may appear unasked and converts decisions and times to and from their
 * text forms. The rule works only on the values passed in, and just the overload without a time
 * reads the clock. Times are brought to UTC on the way in and out, so stored text and server
 * replies compare directly.
 */
#include "features/sponsor/domain/sponsor_models.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace moravine {

QString sponsorDecisionName(SponsorDecision decision) {
    return decision == SponsorDecision::claimed ? QStringLiteral("claimed") : QStringLiteral("dismissed");
}

std::optional<SponsorDecision> sponsorDecisionFromName(const QString &name) {
    if (name == u"claimed") return SponsorDecision::claimed;
    if (name == u"dismissed") return SponsorDecision::dismissed;
    return std::nullopt;
}

std::optional<QDateTime> SponsorBaseline::effectiveStart() const {
    // With a server first seen in 2023 and an account created in 2025, the start is the 2025 time,
    // since use cannot predate the account.
    if (instanceFirstSeenAt && userCreatedAt) return std::max(*instanceFirstSeenAt, *userCreatedAt);
    if (instanceFirstSeenAt) return instanceFirstSeenAt;
    return userCreatedAt;
}

bool shouldShowSponsorPrompt(const SponsorState &state, const std::optional<QDateTime> &baselineStart,
                             const QDateTime &now) {
    std::optional<QDateTime> start = state.firstLaunchAt;
    // The baseline can only move the start back: with a first launch on 1 March, a baseline of 1
    // January wins and one of 1 April is ignored. Without a local start the baseline is used
    // alone.
    if (baselineStart && (!start || *baselineStart < *start)) start = baselineStart;
    const qint64 interval = sponsorPromptInterval.count();
    // The interval is 2,592,000 seconds, and exactly that many is enough. A start in the future
    // gives a negative count and no prompt.
    if (!start || start->secsTo(now) < interval) return false;
    if (state.decision == SponsorDecision::claimed) return false;
    if (state.muted) return false;
    if (state.lastShownAt && state.lastShownAt->secsTo(now) < interval) return false;
    return true;
}

bool shouldShowSponsorPrompt(const SponsorState &state, const std::optional<QDateTime> &baselineStart) {
    return shouldShowSponsorPrompt(state, baselineStart, QDateTime::currentDateTimeUtc());
}

QString formatSponsorTime(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

std::optional<QDateTime> parseSponsorTime(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // More than three digits of a fraction: keep the milliseconds.
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        // Extra digits are cut, not rounded: ".123987" becomes ".123".
        QString shortened = trimmed;
        shortened.replace(longFraction, QStringLiteral("\\1"));
        parsed = QDateTime::fromString(shortened, Qt::ISODateWithMs);
    }
    if (!parsed.isValid()) return std::nullopt;
    // A time without an offset is read as UTC.
    if (parsed.timeSpec() == Qt::LocalTime) parsed.setTimeZone(QTimeZone::utc());
    // A text with an offset is shifted here: 12:00+02:00 becomes 10:00 UTC.
    return parsed.toUTC();
}

}  // namespace moravine
