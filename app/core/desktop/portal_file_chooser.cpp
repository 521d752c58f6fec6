#include "core/desktop/portal_file_chooser.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRandomGenerator>

#include <memory>
#include <stdexcept>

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
    explicit PortalResponse(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~PortalResponse() override { stop(); }

    void listen(const QString &handle) {
        stop();
        m_handle = handle;
        m_bus.connect(kPortalService, m_handle, kRequest, QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap)));
    }

    bool received = false;
    PortalChooserReply reply;

signals:
    void finished();

private slots:
    void onResponse(uint responseCode, const QVariantMap &responseResults) {
        received = true;
        reply = {responseCode, responseResults};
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

}  // namespace

}  // namespace moravine

namespace moravine::portal_chooser {

// a(sa(us)): the chooser's file-type filters.
struct TypeRule {
    uint type = 0;  // 0: glob pattern
    QString pattern;
};
struct TypeFilter {
    QString name;
    QList<TypeRule> rules;
};

QDBusArgument &operator<<(QDBusArgument &arg, const TypeRule &rule) {
    arg.beginStructure();
    arg << rule.type << rule.pattern;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, TypeRule &rule) {
    arg.beginStructure();
    arg >> rule.type >> rule.pattern;
    arg.endStructure();
    return arg;
}
QDBusArgument &operator<<(QDBusArgument &arg, const TypeFilter &filter) {
    arg.beginStructure();
    arg << filter.name << filter.rules;
    arg.endStructure();
    return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, TypeFilter &filter) {
    arg.beginStructure();
    arg >> filter.name >> filter.rules;
    arg.endStructure();
    return arg;
}

}  // namespace moravine::portal_chooser

Q_DECLARE_METATYPE(moravine::portal_chooser::TypeRule)
Q_DECLARE_METATYPE(moravine::portal_chooser::TypeFilter)

namespace moravine {

void setPortalFileFilter(QVariantMap &options, const QString &label, const QStringList &extensions) {
    using namespace portal_chooser;
    static const bool registered = [] {
        qDBusRegisterMetaType<TypeRule>();
        qDBusRegisterMetaType<QList<TypeRule>>();
        qDBusRegisterMetaType<TypeFilter>();
        qDBusRegisterMetaType<QList<TypeFilter>>();
        return true;
    }();
    Q_UNUSED(registered);
    TypeFilter filter{label, {}};
    for (const QString &extension : extensions) filter.rules.append({0, QStringLiteral("*.") + extension});
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<TypeFilter>{filter}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
}

void setPortalCurrentFolder(QVariantMap &options, const QString &folder) {
    if (folder.isEmpty()) return;
    QByteArray bytes = folder.toUtf8();
    bytes.append('\0');
    options.insert(QStringLiteral("current_folder"), bytes);
}

QCoro::Task<PortalChooserReply> askPortalFileChooser(QString method, QString title, QVariantMap options,
                                                     QString what) {
    const auto fail = [&what](const QString &why) {
        return std::runtime_error(QStringLiteral("%1 unavailable: %2").arg(what, why).toStdString());
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw fail(QStringLiteral("no session bus"));

    // The portal names the request object after our unique bus name and a
    // token we choose; listen there before asking, so no answer is missed.
    const QString token = QStringLiteral("moravine%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expectedHandle = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto response = std::make_unique<PortalResponse>(bus);
    response->listen(expectedHandle);

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser, method);
    call << QString() << title << options;
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) throw fail(reply.errorMessage());
    const QString handle = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
    if (!handle.isEmpty() && handle != expectedHandle) response->listen(handle);  // an older portal

    if (!response->received) {
        auto finished = qCoro(response.get(), &PortalResponse::finished);
        co_await std::move(finished);
    }
    co_return response->reply;
}

}  // namespace moravine

#include "portal_file_chooser.moc"
