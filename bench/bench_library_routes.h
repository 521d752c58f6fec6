#pragma once
// The routes a bench's fake server answers for a signed-in listener of a
// demo library: the sign-in, the library of `size` tracks with its whole
// list made before anything is measured (as a server holding its library
// answers it, so a step that fetches it times the client's transfer,
// reading and grouping), collections, discovery with its lists filled (an
// empty list would have the landing page fill it from the whole library),
// playback, and every track's stream as `stream` of `contentType`.

#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"

#include <memory>

namespace moravine::test {

inline std::shared_ptr<DemoLibrary> registerBenchLibraryRoutes(FakeMoravineServer &s, int size,
                                                               const QByteArray &stream,
                                                               const QByteArray &contentType) {
    RouterScene::registerSignInRoutes(s);
    auto library = registerDemoLibraryRoutes(s, size);
    library->wholeListReply(QString());
    registerCollectionRoutes(s);
    registerDiscoveryDemoRoutes(s, library);
    registerPlaybackRoutes(s);
    s.route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [stream, contentType](const RecordedRequest &) {
        return HttpResponse::ranged(stream, contentType);
    });
    return library;
}

}  // namespace moravine::test
