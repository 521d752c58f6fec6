#pragma once
// Player preferences held in memory: what a test sets in `record` is what
// the app loads, and what the app saves lands there.

#include "features/preferences/data/player_preferences_repository.h"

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

}  // namespace moravine::test
