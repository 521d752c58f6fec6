#pragma once
// The providers the application's entry binds for the whole run.
//
// The wiring of core to the features (bindFeatureWiring):
//
// - routeGuardStateProvider: the router's guard inputs from the sign-in
//   state (authControllerProvider), the folder-browsing, download-search and
//   audiobook-mode switches of the preferences and
//   audiobookModeAvailableProvider, and the session's role; built again
//   whenever one of them changes;
// - themePreferencesProvider: the theme mode and compact UI of the loaded
//   preference record, the accent scheme's seed and the glass switch.
//
// The app's own bindings (bindAppProviders, which also does the wiring):
//
// - authRuntimeDetachProvider: a hook that reads the music player from
//   playerControllerProvider when called and waits for its
//   detachSessionRuntime() at most 8 s, then the same of the audiobook
//   player when it exists; a time-out or failure is swallowed, so the
//   account change that called the hook always goes on;
// - serverProfileArchiveProvider: the sign-in feature's ServerProfilesStore,
//   which the configuration controller fills before it moves to another
//   server;
// - lyricsApiProvider: a LyricsNotFoundFallbackApi on the shared HTTP client,
//   built again whenever the client's provider changes;
// - systemMediaPlatformProvider: the MPRIS player on the session bus.

#include <QCoroTask>
#include <QPointer>

#include <chrono>

namespace moravine {

class ProviderContainer;

inline constexpr std::chrono::milliseconds kRuntimeDetachLimit{8'000};

void bindAppProviders(ProviderContainer &container);
void bindFeatureWiring(ProviderContainer &container);

// The hook's body: never fails, ends after `limit` at the latest.
QCoro::Task<void> detachPlayerSessionRuntime(QPointer<ProviderContainer> container, std::chrono::milliseconds limit);

}  // namespace moravine
