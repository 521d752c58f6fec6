#pragma once
// The app's audiobook player on a scripted engine, for the audiobook tests
// that drive the player the pages and the mode switch see:
//
//   auto engine = std::make_shared<test::ScriptedAudioBackend>();
//   test::useScriptedAudiobookPlayer(world, engine);
//
// The player reads books through the container's audiobook API, from the
// world's server, and keeps its settings in the world's preference store.

#include "support/scripted_audio_backend.h"
#include "support/sign_in_world.h"

#include <memory>

namespace moravine::test {

void useScriptedAudiobookPlayer(SignInWorld &world, std::shared_ptr<ScriptedAudioBackend> engine);

}  // namespace moravine::test
