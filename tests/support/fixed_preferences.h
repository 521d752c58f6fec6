#pragma once
// Player preferences held in memory: what a test sets in `record` is what
// the app loads, and what the app saves lands there.

#include "core/providers/provider_container.h"
#include "features/preferences/data/player_preferences_repository.h"

#include <memory>

namespace moravine::test {

class FixedPreferencesRepository : public PlayerPreferencesRepository {
public:
    PlayerPreferences record;
    QCoro::Task<PlayerPreferences> load() override { co_return PlayerPreferences(record); }
    QCoro::Task<void> save(PlayerPreferences preferences) override {
        record = preferences;
        co_return;
    }
};

// The preferences `container` gives the app, held in memory, starting with
// the theme `mode`.
inline std::shared_ptr<FixedPreferencesRepository> holdPreferences(ProviderContainer &container, ThemeMode mode) {
    auto repository = std::make_shared<FixedPreferencesRepository>();
    repository->record.themeMode = mode;
    container.overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider, repository);
    return repository;
}

}  // namespace moravine::test
