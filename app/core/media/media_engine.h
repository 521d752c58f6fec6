#pragma once
// The media engine's one-time initialisation and its libmpv.
//
// libmpv is not linked: loading it costs about a tenth of a second at every
// start, and the first window must not wait for it. ensureInitialized() runs
// on the start path (after the Qt application exists) and only prepares the
// process: libmpv reads numbers with the C locale, so LC_NUMERIC is set to
// "C". The library itself is opened with dlopen the first time a player is
// created (libmpv()), which still comes before any player exists.
//
//   const LibmpvApi &mpv = MediaEngine::libmpv();   // throws MediaEngineError
//   mpv_handle *h = mpv.create();

#include <mpv/client.h>
#include <mpv/render.h>

#include <QString>

#include <stdexcept>

namespace moravine {

class MediaEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The libmpv client functions the players use, resolved from the library.
struct LibmpvApi {
    unsigned long (*clientApiVersion)() = nullptr;
    mpv_handle *(*create)() = nullptr;
    int (*initialize)(mpv_handle *) = nullptr;
    void (*terminateDestroy)(mpv_handle *) = nullptr;
    int (*setOptionString)(mpv_handle *, const char *, const char *) = nullptr;
    int (*command)(mpv_handle *, const char **) = nullptr;
    int (*commandNode)(mpv_handle *, mpv_node *, mpv_node *) = nullptr;
    int (*commandAsync)(mpv_handle *, uint64_t, const char **) = nullptr;
    int (*setProperty)(mpv_handle *, const char *, mpv_format, void *) = nullptr;
    int (*setPropertyString)(mpv_handle *, const char *, const char *) = nullptr;
    int (*getProperty)(mpv_handle *, const char *, mpv_format, void *) = nullptr;
    char *(*getPropertyString)(mpv_handle *, const char *) = nullptr;
    int (*observeProperty)(mpv_handle *, uint64_t, const char *, mpv_format) = nullptr;
    int (*unobserveProperty)(mpv_handle *, uint64_t) = nullptr;
    mpv_event *(*waitEvent)(mpv_handle *, double) = nullptr;
    void (*wakeup)(mpv_handle *) = nullptr;
    void (*setWakeupCallback)(mpv_handle *, void (*)(void *), void *) = nullptr;
    void (*freeNodeContents)(mpv_node *) = nullptr;
    int (*requestLogMessages)(mpv_handle *, const char *) = nullptr;
    void (*free)(void *) = nullptr;
    const char *(*errorString)(int) = nullptr;
    const char *(*eventName)(mpv_event_id) = nullptr;
};

// The render API functions the video surface uses (drawing video into the
// app's own scene), resolved from the same library.
struct LibmpvRenderApi {
    int (*create)(mpv_render_context **, mpv_handle *, mpv_render_param *) = nullptr;
    void (*setUpdateCallback)(mpv_render_context *, mpv_render_update_fn, void *) = nullptr;
    uint64_t (*update)(mpv_render_context *) = nullptr;
    int (*render)(mpv_render_context *, mpv_render_param *) = nullptr;
    void (*reportSwap)(mpv_render_context *) = nullptr;
    void (*free)(mpv_render_context *) = nullptr;
};

class MediaEngine {
public:
    // The library's file name, opened by soname.
    static constexpr const char *libraryName = "libmpv.so.2";

    // Once per process, after the Qt application exists; cheap.
    static void ensureInitialized();
    static bool initialized();

    // Opens libmpv on first use and resolves its functions; later calls give
    // the same table. Throws MediaEngineError when the library or one of the
    // functions is missing (and again on every later call).
    static const LibmpvApi &libmpv();
    // The render API of the same library; throws MediaEngineError like libmpv().
    static const LibmpvRenderApi &libmpvRender();
    // Whether libmpv has been opened in this process.
    static bool libmpvLoaded();
};

}  // namespace moravine
