/*
 * Loads libmpv at run time and hands out tables of its functions. The first request opens the
 * library, looks up every symbol by name and caches the filled table in a process-wide global;
 * later requests return that table. The render table is built the same way, after the main one,
 * from the same library handle. A failed load or lookup throws MediaEngineError and leaves the
 * table concerned empty, so a later call tries again.
 */
#include "core/media/media_engine.h"

#include <clocale>
#include <dlfcn.h>
#include <optional>

namespace moravine {

namespace {

bool g_initialized = false;
// Never closed here, because the cached function pointers point into the library.
void *g_library = nullptr;
// Set only once every symbol is found, so an opened library with a missing symbol does not count
// as loaded.
std::optional<LibmpvApi> g_api;
std::optional<LibmpvRenderApi> g_renderApi;

// The slot's own type decides the cast, and dlsym knows nothing of signatures, so name and slot
// must be paired correctly by the caller.
template <typename Fn>
void resolve(void *library, Fn &slot, const char *name) {
    void *symbol = dlsym(library, name);
    if (!symbol) throw MediaEngineError(std::string("libmpv lacks ") + name);
    slot = reinterpret_cast<Fn>(symbol);
}

}  // namespace

// Can be called repeatedly. It has to run after the application object exists, or Qt's locale
// setup would override it.
void MediaEngine::ensureInitialized() {
    // Qt sets the process locale from the environment when the application
    // object is made; libmpv needs C number formatting.
    std::setlocale(LC_NUMERIC, "C");
    g_initialized = true;
}

bool MediaEngine::initialized() { return g_initialized; }

bool MediaEngine::libmpvLoaded() { return g_api.has_value(); }

const LibmpvApi &MediaEngine::libmpv() {
    if (g_api) return *g_api;
    if (!g_initialized) ensureInitialized();
    if (!g_library) {
        // RTLD_NOW makes unresolved dependencies fail here, not at a later call; RTLD_LOCAL keeps
        // the library's symbols out of global lookup.
        g_library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!g_library) {
            // Reading dlerror clears it, so the result is kept; it may be null, which a
            // std::string cannot be built from.
            const char *reason = dlerror();
            throw MediaEngineError(std::string("cannot load ") + libraryName + ": " + (reason ? reason : "unknown"));
        }
    }
    // Filled locally first: if a lookup throws, g_api stays empty and the next call reuses the
    // open handle.
    LibmpvApi api;
    resolve(g_library, api.clientApiVersion, "mpv_client_api_version");
    resolve(g_library, api.create, "mpv_create");
    resolve(g_library, api.initialize, "mpv_initialize");
    resolve(g_library, api.terminateDestroy, "mpv_terminate_destroy");
    resolve(g_library, api.setOptionString, "mpv_set_option_string");
    resolve(g_library, api.command, "mpv_command");
    resolve(g_library, api.commandNode, "mpv_command_node");
    resolve(g_library, api.commandAsync, "mpv_command_async");
    resolve(g_library, api.setProperty, "mpv_set_property");
    resolve(g_library, api.setPropertyString, "mpv_set_property_string");
    resolve(g_library, api.getProperty, "mpv_get_property");
    resolve(g_library, api.getPropertyString, "mpv_get_property_string");
    resolve(g_library, api.observeProperty, "mpv_observe_property");
    resolve(g_library, api.unobserveProperty, "mpv_unobserve_property");
    resolve(g_library, api.waitEvent, "mpv_wait_event");
    resolve(g_library, api.wakeup, "mpv_wakeup");
    resolve(g_library, api.setWakeupCallback, "mpv_set_wakeup_callback");
    resolve(g_library, api.freeNodeContents, "mpv_free_node_contents");
    resolve(g_library, api.requestLogMessages, "mpv_request_log_messages");
    resolve(g_library, api.free, "mpv_free");
    resolve(g_library, api.errorString, "mpv_error_string");
    resolve(g_library, api.eventName, "mpv_event_name");
    // A player is about to be made: make sure nothing reset the locale.
    std::setlocale(LC_NUMERIC, "C");
    g_api = api;
    return *g_api;
}

}  // namespace moravine

namespace moravine {

const LibmpvRenderApi &MediaEngine::libmpvRender() {
    if (g_renderApi) return *g_renderApi;
    // Called for its effect on g_library, which the lookups below need; the returned table is not
    // used.
    libmpv();  // opens the library (or throws)
    LibmpvRenderApi api;
    resolve(g_library, api.create, "mpv_render_context_create");
    resolve(g_library, api.setUpdateCallback, "mpv_render_context_set_update_callback");
    resolve(g_library, api.update, "mpv_render_context_update");
    resolve(g_library, api.render, "mpv_render_context_render");
    resolve(g_library, api.reportSwap, "mpv_render_context_report_swap");
    resolve(g_library, api.free, "mpv_render_context_free");
    g_renderApi = api;
    return *g_renderApi;
}

}  // namespace moravine
