/*
 * Decides whether audiobooks can be used and which player mode follows from that. The availability
 * provider checks the preference switch and the session, returns a holder that is still loading,
 * and askServer() settles it later, which signals changed(). Two further providers reduce the
 * result to a bool and a mode, while a separate memory lets a rebuilt holder start from the last
 * answer.
 */
#include "features/audiobooks/application/audiobook_mode.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QPointer>

namespace moravine {

namespace {

// The last answer of this run, kept across rebuilds of the availability.
struct AvailabilityMemory {
    std::optional<AudiobookAvailability> last;
};

const Provider<AvailabilityMemory> availabilityMemoryProvider(
    QStringLiteral("audiobookAvailabilityMemory"), [](ProviderRef &) { return std::make_shared<AvailabilityMemory>(); },
    ProviderLifetime::keepAlive);

QCoro::Task<void> askServer(std::shared_ptr<AudiobookApi> api, QPointer<AudiobookAvailabilityValue> holder,
                            std::shared_ptr<AvailabilityMemory> memory) {
    // Stays in place when the request throws, so a failure also settles the holder and ends its
    // loading state.
    AudiobookAvailability answer = AudiobookAvailability::none;
    try {
        auto asking = api->status();
        answer = co_await std::move(asking);
    } catch (...) {
        // A server that cannot say counts as one without audiobooks.
    }
    // If the holder was destroyed during the request, the late answer changes neither it nor the
    // memory the next holder starts from.
    if (!holder) co_return;
    memory->last = answer;
    holder->settle(answer);
}

}  // namespace

// start() and reset() emit nothing: the provider calls them while building, before it has returned
// the holder.
void AudiobookAvailabilityValue::start(std::optional<AudiobookAvailability> previous) {
    _value = std::move(previous);
    _loading = true;
}

void AudiobookAvailabilityValue::reset(AudiobookAvailability value) {
    _value = value;
    _loading = false;
}

void AudiobookAvailabilityValue::settle(AudiobookAvailability value) {
    // The end of loading counts as a change: after start(none), a first settle(none) emits and a
    // second one does not.
    const bool same = _value == value && !_loading;
    _value = value;
    _loading = false;
    if (!same) Q_EMIT changed();
}

const Provider<AudiobookAvailabilityValue> audiobookAvailabilityProvider(
    QStringLiteral("audiobookAvailabilityProvider"),
    [](ProviderRef &ref) {
        const bool switchedOn = *ref.watch(audiobookModeEnabledProvider);
        const auto api = ref.watch(audiobookApiProvider);
        const auto memory = ref.read(availabilityMemoryProvider);
        // Only a change of the session (not every sign-in state change)
        // asks again.
        const AudiobookSessionKey key = *ref.watch(audiobookSessionKeyProvider);

        auto holder = std::make_shared<AudiobookAvailabilityValue>();
        ref.bindChanges(holder.get(), &AudiobookAvailabilityValue::changed);
        if (!switchedOn || !key.resolved || !key.hasSession) {
            // The memory is overwritten as well, so the next sign-in starts from none and not from
            // the previous session's answer.
            memory->last = AudiobookAvailability::none;
            holder->reset(AudiobookAvailability::none);
            return holder;
        }
        holder->start(memory->last);
        // QCoro starts the task at once and lets it run on after the returned Task is discarded.
        askServer(api, QPointer<AudiobookAvailabilityValue>(holder.get()), memory);
        return holder;
    },
    ProviderLifetime::keepAlive);

const Provider<bool> audiobookModeAvailableProvider(
    QStringLiteral("audiobookModeAvailableProvider"),
    [](ProviderRef &ref) {
        const auto availability = ref.watch(audiobookAvailabilityProvider);
        const auto &value = availability->value();
        // No value yet counts as unavailable; during a repeated request the remembered answer
        // applies.
        return std::make_shared<bool>(value && value->enabled && value->available);
    },
    ProviderLifetime::keepAlive);

const Provider<PlayerMode> effectivePlayerModeProvider(
    QStringLiteral("effectivePlayerModeProvider"),
    [](ProviderRef &ref) {
        const PlayerMode requested = *ref.watch(playerModeProvider);
        // Returning before the second watch means that other modes do not depend on the
        // availability or cause a server request through this provider.
        if (requested != PlayerMode::audiobook) return std::make_shared<PlayerMode>(requested);
        const bool available = *ref.watch(audiobookModeAvailableProvider);
        // The requested mode itself is not changed, so audiobook mode comes back once the watched
        // availability turns true.
        return std::make_shared<PlayerMode>(available ? PlayerMode::audiobook : PlayerMode::music);
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
