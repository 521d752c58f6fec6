/*
 * Builds the shared HTTP client and connects it to the rest of the program through hooks. The
 * hooks look up the configuration, the session source and the token refresher in the provider
 * container at the moment of use, so the client needs no rebuilding when these change. Two
 * counters carry news the other way: the interceptor's hooks increment them, and whoever watches
 * their providers is told.
 */
#include "core/network/http_client_provider.h"

#include "core/config/server_config_controller.h"
#include "core/fnos/fnos_silent_token_refresher.h"
#include "core/network/http_session_source.h"
#include "core/network/server_api_interceptor.h"
#include "core/providers/provider_container.h"

#include <QPointer>

namespace moravine {

void GenerationCounter::increment() {
    // Raised before the signal, so a slot that calls value() already sees the new number.
    ++_value;
    Q_EMIT changed(_value);
}

namespace {

QCoro::Task<bool> answerFalse() { co_return false; }

std::shared_ptr<GenerationCounter> makeCounter(ProviderRef &ref) {
    auto counter = std::make_shared<GenerationCounter>();
    // Passes the counter's signal on to the provider, so watchers react to an increment although
    // the object stays the same.
    ref.bindChanges(counter.get(), &GenerationCounter::changed);
    return counter;
}

}  // namespace

const Provider<GenerationCounter> unauthorizedGenerationProvider("unauthorizedGenerationProvider", makeCounter);
const Provider<GenerationCounter> authenticatedRequestGenerationProvider("authenticatedRequestGenerationProvider",
                                                                         makeCounter);

HttpClientOptions sharedHttpClientOptions() {
    HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(8);
    options.receiveTimeout = std::chrono::seconds(15);
    options.sendTimeout = std::chrono::milliseconds(0);
    return options;
}

const Provider<HttpClient> httpClientProvider("httpClientProvider", [](ProviderRef &ref) {
    // Read, not watched: configuration changes never rebuild the client.
    const std::optional<ServerConfig> initial = ref.read(serverConfigControllerProvider)->current();
    HttpClientOptions options = sharedHttpClientOptions();
    options.baseUrl = initial ? initial->baseUrl : QString();
    auto client = std::make_shared<HttpClient>(options);

    // Everything is looked up when it is used. The container outlives the
    // client in practice; a call still running after it went finds nothing.
    QPointer<ProviderContainer> container(&ref.container());
    ServerApiHooks hooks;
    hooks.currentConfig = [container]() -> std::optional<ServerConfig> {
        if (!container) return std::nullopt;
        return container->read(serverConfigControllerProvider)->current();
    };
    hooks.failoverActiveEndpoint = [container](QString failedBaseUrl) -> QCoro::Task<bool> {
        if (!container) return answerFalse();
        return container->read(serverConfigControllerProvider)->failoverActiveEndpoint(std::move(failedBaseUrl));
    };
    hooks.refreshFnosToken = [container](bool force) -> QCoro::Task<bool> {
        // The lambda returns a task and is no coroutine itself, so its captures are used only
        // before it returns. Without a container the caller gets a task that answers false.
        if (!container) return answerFalse();
        return container->read(fnosSilentTokenRefresherProvider)->refresh(force);
    };
    hooks.sessionSource = [container]() -> std::shared_ptr<HttpSessionSource> {
        if (!container) return nullptr;
        return container->read(httpSessionSourceProvider);
    };
    hooks.sessionRejected = [container] {
        if (container) container->read(unauthorizedGenerationProvider)->increment();
    };
    hooks.authorisedResponseAccepted = [container] {
        if (container) container->read(authenticatedRequestGenerationProvider)->increment();
    };
    // The retry client has an empty chain, so requests the interceptor sends through it do not
    // come back to the interceptor. It has a core of its own, so the interceptor does not own the
    // client that owns it.
    client->addInterceptor(std::make_shared<ServerApiInterceptor>(std::move(hooks), client->retryClient(), initial));
    // The callback holds the client, and closing it ends open calls even where someone else still
    // keeps a reference.
    ref.onDispose([client] { client->close(); });
    return client;
});

}  // namespace moravine
