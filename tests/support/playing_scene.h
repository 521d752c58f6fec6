#pragma once
// The player's pages and bar in the signed-in shell, playing for real:
// libmpv with ao=null, the demo library of eight tracks with one-minute tones
// (fake_stream_routes) and a small gradient cover per track. The caller
// signs in afterwards (scene.signIn with the demo account).
//
//   auto streams = preparePlayingScene(*scene);
//   QVERIFY(scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));

#include "support/fake_stream_routes.h"
#include "support/router_scene.h"

#include <memory>

namespace moravine::test {

std::shared_ptr<FakeStreamBackend> preparePlayingScene(RouterScene &scene);

}  // namespace moravine::test
