/*
 * Builds the complete demo by registering the routes of each feature on one server and gathering
 * their backends in a DemoServer. The track library and the lyrics backend are made before the
 * routes that take them as arguments. The caller keeps the result for as long as the server
 * answers, since it owns the backends that routes hold weakly.
 */
#include "support/demo_server.h"

#include "support/demo_english_content.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_feature_demo_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_playback_routes.h"
#include "support/fake_preference_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/fake_spectrogram_routes.h"
#include "support/fake_video_routes.h"
#include "support/fake_visualizer_routes.h"

namespace moravine::test {

DemoServer registerDemoServer(FakeMoravineServer &server, int trackCount) {
    DemoServer demo;
    demo.auth = registerAuthDemoRoutes(server);
    demo.library = registerDemoLibraryRoutes(server, trackCount);
    useEnglishDemoArtist(*demo.library);
    demo.audiobooks = registerAudiobookRoutes(server);
    // A newcomer meets the demo in English, one Chinese artist aside.
    useEnglishDemoAudiobooks(*demo.audiobooks);
    // An audiobook chapter streams a tone as long as its file, like a track.
    const std::weak_ptr<FakeAudiobookBackend> books = demo.audiobooks;
    // Ties the media routes to the audiobooks without owning them. A track that no chapter uses, a
    // chapter of unknown length and a backend already gone all come out as 0 ms, and so as no
    // format.
    registerDemoMediaRoutes(server, demo.library, [books](const QString &trackId) -> std::optional<DemoAudioFormat> {
        const auto backend = books.lock();
        const qint64 ms = backend ? backend->trackDurationMs(trackId) : 0;
        if (ms <= 0) return std::nullopt;
        DemoAudioFormat format;
        format.sampleRate = 22050;
        format.durationMs = ms;
        format.frequencyHz = 330.0;
        return format;
    });
    demo.held->push_back(registerVisualizerRoutes(server, demo.library));
    demo.held->push_back(registerSpectrogramRoutes(server));
    registerDiscoveryDemoRoutes(server, demo.library);
    registerLibraryAdminDemoRoutes(server, demo.library);
    registerPreferenceDemoRoutes(server);
    auto lyrics = registerLyricRoutes(server, trackCount);
    demo.held->push_back(lyrics);
    demo.held->push_back(registerRemoteLyricRoutes(server, lyrics));
    registerPlaybackDemoRoutes(server);
    demo.collections = registerCollectionDemoRoutes(server);
    demo.held->push_back(registerVideoDemoRoutes(server, demo.library));
    // Comes last because it is handed the whole struct, whose collections are only set two calls
    // earlier.
    registerFeatureDemoRoutes(server, demo);
    return demo;
}

}  // namespace moravine::test
