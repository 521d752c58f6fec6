#pragma once
// Where the support prompt keeps its state: six keys of the preference store.
//
//   moravine.sponsor.first_launch_at.v1   UTC time text (written by the first load)
//   moravine.sponsor.decision.v1          "claimed" / "dismissed"
//   moravine.sponsor.last_shown_at.v1     UTC time text
//   moravine.sponsor.muted.v1             bool ("don't show again")
//   moravine.sponsor.reported.v1          bool (an event was accepted)
//   moravine.sponsor.install_id.v1        random UUID (written by the first load)
//
// Writes throw PreferenceWriteError when the store cannot be saved.

#include "features/sponsor/domain/sponsor_models.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace moravine {

class PreferenceStore;

namespace SponsorKeys {
inline const QString firstLaunchAt = QStringLiteral("moravine.sponsor.first_launch_at.v1");
inline const QString decision = QStringLiteral("moravine.sponsor.decision.v1");
inline const QString lastShownAt = QStringLiteral("moravine.sponsor.last_shown_at.v1");
inline const QString muted = QStringLiteral("moravine.sponsor.muted.v1");
inline const QString reported = QStringLiteral("moravine.sponsor.reported.v1");
inline const QString installId = QStringLiteral("moravine.sponsor.install_id.v1");
}  // namespace SponsorKeys

class SponsorStateStore {
public:
    virtual ~SponsorStateStore() = default;
    // The stored state; writes the first-launch time and the install id
    // when they are missing.
    virtual QCoro::Task<SponsorState> load() = 0;
    virtual QCoro::Task<void> recordShown(QDateTime at) = 0;
    // The decision, then the time as the last showing.
    virtual QCoro::Task<void> recordDecision(SponsorDecision decision, QDateTime at) = 0;
    virtual QCoro::Task<void> markReported() = 0;
    // "Don't show again": the automatic prompt stays away for good.
    virtual QCoro::Task<void> setMuted(bool muted) = 0;
};

class StoredSponsorStateStore : public SponsorStateStore {
public:
    using Clock = std::function<QDateTime()>;

    explicit StoredSponsorStateStore(std::shared_ptr<PreferenceStore> store, Clock now = {});

    QCoro::Task<SponsorState> load() override;
    QCoro::Task<void> recordShown(QDateTime at) override;
    QCoro::Task<void> recordDecision(SponsorDecision decision, QDateTime at) override;
    QCoro::Task<void> markReported() override;
    QCoro::Task<void> setMuted(bool muted) override;

private:
    std::shared_ptr<PreferenceStore> _store;
    Clock _now;
};

}  // namespace moravine
