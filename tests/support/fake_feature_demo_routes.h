#pragma once
// The demo server's answers for the features whose fakes were made for
// tests (folders, WebDAV sources, sidecars, music download, metadata
// matching, playlist import, casting and the other server tools), filled
// with demo data that fits the demo library.

#include "support/demo_server.h"

namespace moravine::test {

void registerFeatureDemoRoutes(FakeMoravineServer &server, const DemoServer &demo);

}  // namespace moravine::test
