#pragma once
// The demo server's routes: everything `moravine-fake-server --demo` answers,
// for the stand-alone server and for tests that run the same demo in-process.
//
//   FakeMoravineServer server;
//   const DemoServer demo = registerDemoServer(server, 240);
//   DemoServerState state(path, demo);   // what it keeps across runs
//
// Each feature keeps its demo routes in a file of its own in tests/support
// (a function such as `void registerTrackDemoRoutes(FakeMoravineServer &)`)
// that registerDemoServer calls.

#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_auth_routes.h"
#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"

#include <memory>
#include <vector>

namespace moravine::test {

struct DemoServer {
    std::shared_ptr<FakeAuthBackend> auth;
    std::shared_ptr<FakeCollectionsBackend> collections;
    std::shared_ptr<DemoLibrary> library;
    std::shared_ptr<FakeAudiobookBackend> audiobooks;
    // The other features' fakes: their routes hold them weakly, so the demo
    // keeps them for as long as it runs.
    std::shared_ptr<std::vector<std::shared_ptr<void>>> held = std::make_shared<std::vector<std::shared_ptr<void>>>();
};

DemoServer registerDemoServer(FakeMoravineServer &server, int trackCount = 240);

}  // namespace moravine::test
