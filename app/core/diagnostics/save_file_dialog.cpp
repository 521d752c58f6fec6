#include "core/diagnostics/save_file_dialog.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <stdexcept>

namespace moravine::portal {

// a(sa(us)): file-type filters of the file chooser.
struct FilterRule {
    uint type = 0;  // 0: glob pattern, 1: MIME type
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

QDBusArgument &operator<<(QDBusArgument &arg, const FilterRule &rule) {
    arg.beginStructure();
    arg << rule.type << rule.pattern;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, FilterRule &rule) {
    arg.beginStructure();
    arg >> rule.type >> rule.pattern;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const Filter &filter) {
    arg.beginStructure();
    arg << filter.name << filter.rules;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, Filter &filter) {
    arg.beginStructure();
    arg >> filter.name >> filter.rules;
    arg.endStructure();
    return arg;
}

}  // namespace moravine::portal

Q_DECLARE_METATYPE(moravine::portal::FilterRule)
Q_DECLARE_METATYPE(moravine::portal::Filter)

namespace moravine {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the Response signal of one portal request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    PortalResponse(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~PortalResponse() override { stop(); }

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

void registerPortalTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<portal::FilterRule>();
        qDBusRegisterMetaType<QList<portal::FilterRule>>();
        qDBusRegisterMetaType<portal::Filter>();
        qDBusRegisterMetaType<QList<portal::Filter>>();
        return true;
    }();
    Q_UNUSED(registered);
}

[[noreturn]] void fail(const QString &why) {
    throw std::runtime_error(QStringLiteral("save dialog unavailable: %1").arg(why).toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> PortalSaveFileDialog::chooseSaveLocation(SaveFileRequest request) {
    registerPortalTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) fail(QStringLiteral("no session bus"));

    // The portal names the request object after our unique bus name and a
    // token we choose; listen there before asking, so no answer is missed.
    const QString token = QStringLiteral("moravine%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expectedHandle = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto response = std::make_unique<PortalResponse>(bus);
    response->listen(expectedHandle);

    portal::Filter filter{request.filterLabel, {}};
    for (const QString &extension : request.extensions) filter.rules.append({0, QStringLiteral("*.") + extension});
    QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("current_name"), request.suggestedName},
        {QStringLiteral("filters"), QVariant::fromValue(QList<portal::Filter>{filter})},
        {QStringLiteral("current_filter"), QVariant::fromValue(filter)},
    };
    if (!request.initialDirectory.isEmpty()) {
        QByteArray folder = request.initialDirectory.toUtf8();
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser,
                                                       QStringLiteral("SaveFile"));
    call << QString() << request.title << options;
    const QDBusMessage reply = co_await bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage) fail(reply.errorMessage());
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!handle.isEmpty() && handle != expectedHandle) response->listen(handle);  // an older portal

    if (!response->received) co_await qCoro(response.get(), &PortalResponse::finished);
    if (response->code == 1) co_return std::nullopt;  // the user cancelled
    if (response->code != 0) fail(QStringLiteral("the file chooser ended without an answer"));
    const QStringList uris = response->results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) fail(QStringLiteral("the file chooser returned no file"));
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) fail(QStringLiteral("the chosen location is not a local file"));
    co_return chosen.toLocalFile();
}

}  // namespace moravine

#include "save_file_dialog.moc"
