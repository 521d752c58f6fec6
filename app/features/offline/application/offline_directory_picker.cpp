// The folder chooser of the XDG desktop portal (FileChooser.OpenFile with
// "directory" set), asked on the session bus.

#include "features/offline/application/offline_providers.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace moravine {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the Response signal of one portal request.
class FolderPortalResponse : public QObject {
    Q_OBJECT
public:
    explicit FolderPortalResponse(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FolderPortalResponse() override { stop(); }

    void listen(const QString &handle) {
        stop();
        m_handle = handle;
        m_bus.connect(kPortalService, m_handle, kRequest, QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap)));
    }

    bool received = false;
    uint code = 2;
    QVariantMap results;

signals:
    void finished();

private slots:
    void onResponse(uint responseCode, const QVariantMap &responseResults) {
        received = true;
        code = responseCode;
        results = responseResults;
        emit finished();
    }

private:
    void stop() {
        if (m_handle.isEmpty()) return;
        m_bus.disconnect(kPortalService, m_handle, kRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        m_handle.clear();
    }

    QDBusConnection m_bus;
    QString m_handle;
};

[[noreturn]] void fail(const QString &why) {
    throw std::runtime_error(QStringLiteral("folder chooser unavailable: %1").arg(why).toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> DialogOfflineDownloadDirectoryPicker::selectDirectory(
    std::optional<QString> initialDirectory) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) fail(QStringLiteral("no session bus"));

    // Listen on the request object the portal will name after our bus name
    // and our token before asking, so no answer is missed.
    const QString token = QStringLiteral("moravine%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expectedHandle = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto response = std::make_unique<FolderPortalResponse>(bus);
    response->listen(expectedHandle);

    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("accept_label"), QStringLiteral("Select")},
        {QStringLiteral("directory"), true},
        {QStringLiteral("multiple"), false},
    };
    if (initialDirectory && !initialDirectory->isEmpty()) {
        QByteArray folder = initialDirectory->toUtf8();
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser, QStringLiteral("OpenFile"));
    call << QString() << QStringLiteral("Select") << options;
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply.errorMessage());
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!handle.isEmpty() && handle != expectedHandle) response->listen(handle);  // an older portal

    if (!response->received) {
        auto finished = qCoro(response.get(), &FolderPortalResponse::finished);
        co_await std::move(finished);
    }
    if (response->code != 0) co_return std::nullopt;  // cancelled or ended without an answer
    const QStringList uris = response->results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) co_return std::nullopt;
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) co_return std::nullopt;
    co_return chosen.toLocalFile();
}

}  // namespace moravine

#include "offline_directory_picker.moc"
