/*
 * Limits what a QML engine fetches over HTTP to the origins of the configured server.
 * installQmlNetworkAccess gives the engine a factory whose managers ask isAllowed about each
 * request; a refused one gets a RefusedReply and never reaches the network code. The same call
 * attaches a follower that republishes the origins through setAllowedServerUrls when the
 * configuration changes. The list of origins and the refusal counter are shared by the whole
 * process, not kept per engine.
 */
#include "core/network/qml_network_access.h"

#include "core/config/server_config_controller.h"
#include "core/network/http_origin.h"
#include "core/providers/provider_container.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

#include <atomic>
#include <vector>

namespace moravine {

namespace {

QMutex g_lock;
std::vector<HttpOrigin> g_allowed;  // guarded by g_lock
std::atomic<int> g_refused{0};

// A reply that fails at once: the engine sees a refused request, the
// network sees nothing.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("Only the active server is reachable from a view."));
        // The signals wait for the event loop, because nobody can connect to the reply before the
        // constructor has returned. With `this` as context the timer does nothing if the reply is
        // deleted first. setFinished comes before the signals so that their handlers see
        // isFinished() as true.
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit errorOccurred(QNetworkReply::ContentAccessDenied);
            emit finished();
        });
    }
    // Nothing was started, so there is nothing to stop; the queued signals still arrive.
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class ServerOnlyAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original, QIODevice *outgoingData) override {
        if (!QmlNetworkAccess::isAllowed(original.url())) {
            ++g_refused;
            return new RefusedReply(operation, original, this);
        }
        QNetworkRequest request(original);
        // A redirect must not lead elsewhere either.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

class ServerOnlyAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Makes a new manager per call, since a manager belongs to the thread that creates it.
    QNetworkAccessManager *create(QObject *parent) override { return new ServerOnlyAccessManager(parent); }
};

// Lives as a child of the engine: keeps the origins following the
// configuration until the engine goes.
class AllowedOriginsFollower : public QObject {
public:
    AllowedOriginsFollower(QQmlEngine &engine, ProviderContainer &container) : QObject(&engine) {
        _subscription = container.listen<ServerConfigController>(
            serverConfigControllerProvider,
            [this](const std::shared_ptr<ServerConfigController> &controller) { follow(controller); }, true);
    }

private:
    void follow(const std::shared_ptr<ServerConfigController> &controller) {
        // Without this a replaced controller could still signal and publish its old addresses over
        // the new ones.
        QObject::disconnect(_connection);
        if (controller) {
            // The connection stores the lambda with the controller, so a strong pointer in it
            // would keep the controller alive through itself.
            const std::weak_ptr<ServerConfigController> weak = controller;
            _connection = connect(controller.get(), &ServerConfigController::stateChanged, this,
                                  [weak] { publish(weak.lock()); });
        }
        // The signal reports later changes only, so the present state is published here. A null
        // controller publishes an empty list, which blocks http and https altogether.
        publish(controller);
    }

    static void publish(const std::shared_ptr<ServerConfigController> &controller) {
        QStringList urls;
        if (controller && controller->current()) {
            urls = controller->current()->endpointUrls();
            urls << controller->current()->baseUrl;
        }
        QmlNetworkAccess::setAllowedServerUrls(urls);
    }

    QMetaObject::Connection _connection;
    ProviderSubscription _subscription;
};

}  // namespace

void QmlNetworkAccess::setAllowedServerUrls(const QStringList &serverUrls) {
    // Built outside the lock and moved in whole, so isAllowed sees either the old list or the new
    // one. Addresses without an origin are left out.
    std::vector<HttpOrigin> origins;
    for (const QString &url : serverUrls)
        if (const std::optional<HttpOrigin> origin = httpOriginOf(url)) origins.push_back(*origin);
    QMutexLocker lock(&g_lock);
    g_allowed = std::move(origins);
}

bool QmlNetworkAccess::isAllowed(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    // Other schemes, and a relative URL with its empty scheme, are refused before the list is
    // consulted.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const std::optional<HttpOrigin> origin = httpOriginOf(url);
    if (!origin) return false;
    QMutexLocker lock(&g_lock);
    for (const HttpOrigin &allowed : g_allowed)
        if (allowed == *origin) return true;
    return false;
}

int QmlNetworkAccess::refusedCount() { return g_refused.load(); }

void installQmlNetworkAccess(QQmlEngine &engine, ProviderContainer &container) {
    // Stateless, shared by every engine; the engine does not own it.
    static ServerOnlyAccessFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
    // Not a leak: the follower makes the engine its parent and is deleted with it.
    new AllowedOriginsFollower(engine, container);
}

}  // namespace moravine
