#pragma once
// The providers the application's entry binds for the whole run:
//
// - authRuntimeDetachProvider: a hook that reads the music player from
//   playerControllerProvider when called and waits for its
//   detachSessionRuntime() at most 8 s; a time-out or failure is swallowed,
//   so the account change that called the hook always goes on;
// - serverProfileArchiveProvider: the sign-in feature's ServerProfilesStore,
//   which the configuration controller fills before it moves to another
//   server;
// - lyricsApiProvider: a LyricsNotFoundFallbackApi on the shared HTTP client,
//   built again whenever the client's provider changes.

#include <QCoroTask>
#include <QPointer>

#include <chrono>

namespace moravine {

class ProviderContainer;

inline constexpr std::chrono::milliseconds kRuntimeDetachLimit{8'000};

void bindAppProviders(ProviderContainer &container);

// The hook's body: never fails, ends after `limit` at the latest.
QCoro::Task<void> detachPlayerSessionRuntime(QPointer<ProviderContainer> container, std::chrono::milliseconds limit);

}  // namespace moravine
