/*
 * Keeps the prompt's state as separate preference values and assembles them into one SponsorState.
 * load also fills in the first-launch time and the install id, so the first call fixes both for
 * later ones. The record and set methods overwrite just their own keys, and times pass through
 * formatSponsorTime and parseSponsorTime to stay in UTC. A write that throws reaches the caller
 * when the returned task is awaited.
 */
#include "features/sponsor/data/sponsor_state_store.h"

#include "core/storage/preference_store.h"

#include <QUuid>

namespace moravine {

namespace {

std::optional<QString> textAt(const PreferenceStore &store, const QString &key) {
    const auto value = store.value(key);
    if (!value) return std::nullopt;
    return value->toString();
}

bool flagAt(const PreferenceStore &store, const QString &key) {
    const auto value = store.value(key);
    // A missing key and a value that does not read as a bool both count as false.
    return value && value->toBool().value_or(false);
}

}  // namespace

// The clock serves only the first-launch time in load; the record methods take their time from the
// caller.
StoredSponsorStateStore::StoredSponsorStateStore(std::shared_ptr<PreferenceStore> store, Clock now)
    : _store(std::move(store)), _now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

QCoro::Task<SponsorState> StoredSponsorStateStore::load() {
    const auto store = _store;
    const QDateTime now = _now().toUTC();

    QString firstLaunch = textAt(*store, SponsorKeys::firstLaunchAt).value_or(QString());
    // Blank text is replaced like a missing value. Other unreadable text stays stored, and
    // firstLaunchAt is then none.
    if (firstLaunch.trimmed().isEmpty()) {
        firstLaunch = formatSponsorTime(now);
        store->set(SponsorKeys::firstLaunchAt, PreferenceValue(firstLaunch));
    }
    QString installId = textAt(*store, SponsorKeys::installId).value_or(QString());
    if (installId.trimmed().isEmpty()) {
        installId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        store->set(SponsorKeys::installId, PreferenceValue(installId));
    }

    SponsorState state;
    state.firstLaunchAt = parseSponsorTime(firstLaunch);
    state.decision = sponsorDecisionFromName(textAt(*store, SponsorKeys::decision).value_or(QString()));
    if (const auto shown = textAt(*store, SponsorKeys::lastShownAt)) state.lastShownAt = parseSponsorTime(*shown);
    state.muted = flagAt(*store, SponsorKeys::muted);
    state.reported = flagAt(*store, SponsorKeys::reported);
    state.installId = installId;
    co_return state;
}

QCoro::Task<void> StoredSponsorStateStore::recordShown(QDateTime at) {
    _store->set(SponsorKeys::lastShownAt, PreferenceValue(formatSponsorTime(at)));
    co_return;
}

QCoro::Task<void> StoredSponsorStateStore::recordDecision(SponsorDecision decision, QDateTime at) {
    _store->set(SponsorKeys::decision, PreferenceValue(sponsorDecisionName(decision)));
    // The decision is set first, so a failure while writing the time comes after the answer has
    // been handed to the store.
    _store->set(SponsorKeys::lastShownAt, PreferenceValue(formatSponsorTime(at)));
    co_return;
}

QCoro::Task<void> StoredSponsorStateStore::markReported() {
    _store->set(SponsorKeys::reported, PreferenceValue(true));
    co_return;
}

QCoro::Task<void> StoredSponsorStateStore::setMuted(bool muted) {
    _store->set(SponsorKeys::muted, PreferenceValue(muted));
    co_return;
}

}  // namespace moravine
