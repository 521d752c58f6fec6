#include "core/desktop/external_links.h"

#include "core/diagnostics/diag_log.h"
#include "l10n/catalog_text.h"

#include <QClipboard>
#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>
#include <optional>

namespace moravine {

namespace {

const QString kExternalLinksModule = QStringLiteral("links");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kOpenUri = QStringLiteral("org.freedesktop.portal.OpenURI");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

std::function<bool(const QUrl &)> &desktopOpener() {
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

// The Response of one portal request, or the end of the wait for it.
class LinkRequestAnswer : public QObject {
    Q_OBJECT
public:
    LinkRequestAnswer(QDBusConnection bus, std::chrono::milliseconds wait) : _bus(std::move(bus)) {
        _timer.setSingleShot(true);
        _timer.setInterval(wait);
        connect(&_timer, &QTimer::timeout, this, &LinkRequestAnswer::finished);
    }
    ~LinkRequestAnswer() override { stop(); }

    void listen(const QString &handle) {
        stop();
        _handle = handle;
        _bus.connect(kPortalService, _handle, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    }
    void startWaiting() { _timer.start(); }

    std::optional<uint> code;

signals:
    void finished();

private slots:
    void onResponse(uint responseCode, const QVariantMap &) {
        code = responseCode;
        _timer.stop();
        emit finished();
    }

private:
    void stop() {
        if (_handle.isEmpty()) return;
        _bus.disconnect(kPortalService, _handle, kRequest, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
        _handle.clear();
    }

    QDBusConnection _bus;
    QString _handle;
    QTimer _timer;
};

// Whether a portal is on the bus (running, or started on demand).
bool portalRuns(const QDBusConnection &bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(kPortalService)) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(kPortalService);
}

// Through the portal: its answer's code (0 opened, 1 cancelled, 2 could
// not), 0 when it took the link without answering in time; none when the
// portal is not there or refused the call.
QCoro::Task<std::optional<uint>> openThroughPortal(QUrl url) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!portalRuns(bus)) co_return std::nullopt;
    const QString token = QStringLiteral("moravine%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expectedHandle = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto answer = std::make_unique<LinkRequestAnswer>(bus, kPortalAnswerWait);
    answer->listen(expectedHandle);

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kOpenUri, QStringLiteral("OpenURI"));
    call << QString() << url.toString(QUrl::FullyEncoded) << QVariantMap{{QStringLiteral("handle_token"), token}};
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        DiagLog::diagnostic(kExternalLinksModule, QStringLiteral("portal_refused"), {{QStringLiteral("error"), reply.errorName()}});
        co_return std::nullopt;
    }
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!handle.isEmpty() && handle != expectedHandle) answer->listen(handle);  // an older portal
    if (!answer->code) {
        answer->startWaiting();
        auto finished = qCoro(answer.get(), &LinkRequestAnswer::finished);
        co_await std::move(finished);
    }
    co_return answer->code.value_or(0);
}

}  // namespace

void setDesktopLinkOpener(std::function<bool(const QUrl &)> opener) { desktopOpener() = std::move(opener); }

QString linkCopiedMessage(const QUrl &url) {
    return catalogText("core.linkCopied", {{QStringLiteral("link"), url.toString()}});
}

QCoro::Task<ExternalLinkOutcome> openExternalLink(QUrl url, UnopenedLink unopened) {
    if (!url.isValid() || url.isEmpty()) co_return ExternalLinkOutcome::cancelled;
    auto throughPortal = openThroughPortal(url);
    const std::optional<uint> portal = co_await std::move(throughPortal);
    if (portal && *portal == 0) co_return ExternalLinkOutcome::opened;
    if (portal && *portal == 1) co_return ExternalLinkOutcome::cancelled;
    if (!portal) {
        const bool opened = desktopOpener() ? desktopOpener()(url) : QDesktopServices::openUrl(url);
        if (opened) co_return ExternalLinkOutcome::opened;
    }
    if (unopened == UnopenedLink::keepOffClipboard) co_return ExternalLinkOutcome::failed;
    DiagLog::diagnostic(kExternalLinksModule, QStringLiteral("link_copied"), {{QStringLiteral("scheme"), url.scheme()}});
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(url.toString());
    co_return ExternalLinkOutcome::copied;
}

}  // namespace moravine

#include "external_links.moc"
