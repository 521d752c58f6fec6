#pragma once
// Which player mode is in force, and whether the server offers audiobooks.
//
// audiobookAvailabilityProvider asks the server (GET /api/v1/audiobook/status)
// only while the audiobook switch is on and a session exists (online or
// offline alike); otherwise, and on any failure of the request, the value is
// the all-false AudiobookAvailability::none, silently. It is asked again
// when the switch, the session (sign-in, sign-out, another account or
// server, online/offline) or the API changes, and on every
// refreshAudiobookAvailability(). While a new answer is awaited the last
// one stays in force, so a re-check never drops the app to music mode for
// its duration; at start-up there is no value until the first answer.
//
// audiobookModeAvailableProvider: enabled && available of the availability
// (false while it has no value yet).
//
// effectivePlayerModeProvider: the requested mode (playerModeProvider),
// except that audiobook is read as music while audiobook mode is not
// available. The stored request is never rewritten by this fallback.
//
//   if (*container.read(effectivePlayerModeProvider) == PlayerMode::audiobook) ...

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "features/preferences/domain/preference_enums.h"

#include <QObject>

#include <optional>

namespace moravine {

class AudiobookAvailabilityValue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None until the first answer of this run.
    const std::optional<AudiobookAvailability> &value() const { return _value; }
    // An answer is awaited (the value shown is the previous one).
    bool isLoading() const { return _loading; }

    // An answer arrived (changed() follows when it differs).
    void settle(AudiobookAvailability value);
    // The value at once, without a request and without changed().
    void reset(AudiobookAvailability value);
    void start(std::optional<AudiobookAvailability> previous);

Q_SIGNALS:
    void changed();

private:
    std::optional<AudiobookAvailability> _value;
    bool _loading = false;
};

extern const Provider<AudiobookAvailabilityValue> audiobookAvailabilityProvider;
extern const Provider<bool> audiobookModeAvailableProvider;
extern const Provider<PlayerMode> effectivePlayerModeProvider;

}  // namespace moravine
