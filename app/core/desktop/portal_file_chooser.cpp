#include "core/desktop/portal_file_chooser.h"

#include "core/theme/theme_palette.h"
#include "embedding/file_chooser.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QRandomGenerator>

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

const QString kPortalFileChooserPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalFileChooserPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kPortalFileChooserRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the Response signal of one portal request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    explicit PortalResponse(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~PortalResponse() override { stop(); }

    void listen(const QString &handle) {
        stop();
        m_handle = handle;
        m_bus.connect(kPortalFileChooserPortalService, m_handle, kPortalFileChooserRequest, QStringLiteral("Response"), this,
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
        m_bus.disconnect(kPortalFileChooserPortalService, m_handle, kPortalFileChooserRequest, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        m_handle.clear();
    }

    QDBusConnection m_bus;
    QString m_handle;
};

// The question of a portal request as the host's own chooser takes it.
FileChooserRequest fallbackRequest(const QString &method, const QString &title, const QVariantMap &options) {
    FileChooserRequest request;
    request.save = method == QLatin1String("SaveFile");
    request.title = title;
    request.folder = QString::fromUtf8(options.value(QStringLiteral("current_folder")).toByteArray());
    request.folder.remove(QChar(u'\0'));
    request.currentName = options.value(QStringLiteral("current_name")).toString();
    request.directory = options.value(QStringLiteral("directory")).toBool();
    request.multiple = options.value(QStringLiteral("multiple")).toBool();
    // The chosen filter first; MIME-type rules have no glob to offer.
    QList<portal::Filter> filters = options.value(QStringLiteral("filters")).value<QList<portal::Filter>>();
    const QVariant current = options.value(QStringLiteral("current_filter"));
    if (current.canConvert<portal::Filter>()) {
        const portal::Filter chosen = current.value<portal::Filter>();
        filters.removeIf([&](const portal::Filter &f) { return f.name == chosen.name; });
        filters.prepend(chosen);
    }
    for (const portal::Filter &filter : filters) {
        FileTypeFilter type{filter.name, {}};
        for (const portal::FilterRule &rule : filter.rules)
            if (rule.type == 0 && !rule.pattern.isEmpty()) type.patterns.append(rule.pattern);
        if (!type.patterns.isEmpty()) request.filters.append(type);
    }
    const auto argb = [](const QList<std::pair<const char *, QColor>> &roles) {
        PaletteRoles out;
        for (const auto &[name, color] : roles) out.append({QString::fromLatin1(name), color.rgba()});
        return out;
    };
    request.palette = argb(currentThemePaletteRoles());
    request.disabledPalette = argb(currentDisabledPaletteRoles());
    return request;
}

QCoro::Task<PortalChooserReply> askFallback(QString method, QString title, QVariantMap options) {
    auto asking = fileChooserFallback()(fallbackRequest(method, title, options));
    const FileChooserAnswer answer = co_await std::move(asking);
    PortalChooserReply reply;
    reply.code = answer.chosen ? 0 : 1;
    reply.results.insert(QStringLiteral("uris"), answer.uris);
    co_return reply;
}

// The portal is not there at all (rather than refusing this call).
bool portalMissing(const QDBusMessage &reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

}  // namespace

void setPortalCurrentFolder(QVariantMap &options, const QString &folder) {
    if (folder.isEmpty()) return;
    QByteArray bytes = folder.toUtf8();
    bytes.append('\0');
    options.insert(QStringLiteral("current_folder"), bytes);
}

void setPortalFileFilter(QVariantMap &options, const QString &label, const QStringList &extensions) {
    registerPortalTypes();
    portal::Filter filter{label, {}};
    for (const QString &extension : extensions) filter.rules.append({0, QStringLiteral("*.") + extension});
    options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<portal::Filter>{filter}));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filter));
}

QCoro::Task<PortalChooserReply> askPortalFileChooser(QString method, QString title, QVariantMap options,
                                                     QString what) {
    const auto fail = [&what](const QString &why) {
        return std::runtime_error(QStringLiteral("%1 unavailable: %2").arg(what, why).toStdString());
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!fileChooserFallback()) throw fail(QStringLiteral("no session bus"));
        auto asking = askFallback(std::move(method), std::move(title), std::move(options));
        co_return co_await std::move(asking);
    }

    // The portal names the request object after our unique bus name and a
    // token we choose; listen there before asking, so no answer is missed.
    const QString token = QStringLiteral("moravine%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expectedHandle = kPortalFileChooserPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto response = std::make_unique<PortalResponse>(bus);
    response->listen(expectedHandle);

    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalFileChooserPortalService, kPortalFileChooserPortalPath, kFileChooser, method);
    call << QString() << title << options;
    QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage && portalMissing(reply) && fileChooserFallback()) {
        options.remove(QStringLiteral("handle_token"));
        auto asking = askFallback(std::move(method), std::move(title), std::move(options));
        co_return co_await std::move(asking);
    }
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
