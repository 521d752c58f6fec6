#include "core/diagnostics/save_file_dialog.h"

#include "core/desktop/portal_file_chooser.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QUrl>
#include <QVariantMap>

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

[[noreturn]] void fail(const QString &why) {
    throw std::runtime_error(QStringLiteral("save dialog unavailable: %1").arg(why).toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> PortalSaveFileDialog::chooseSaveLocation(SaveFileRequest request) {
    registerPortalTypes();
    portal::Filter filter{request.filterLabel, {}};
    for (const QString &extension : request.extensions) filter.rules.append({0, QStringLiteral("*.") + extension});
    QVariantMap options{
        {QStringLiteral("current_name"), request.suggestedName},
        {QStringLiteral("filters"), QVariant::fromValue(QList<portal::Filter>{filter})},
        {QStringLiteral("current_filter"), QVariant::fromValue(filter)},
    };
    setPortalCurrentFolder(options, request.initialDirectory);

    auto ask = askPortalFileChooser(QStringLiteral("SaveFile"), request.title, std::move(options),
                                    QStringLiteral("save dialog"));
    const PortalChooserReply reply = co_await std::move(ask);
    if (reply.code == 1) co_return std::nullopt;  // the user cancelled
    if (reply.code != 0) fail(QStringLiteral("the file chooser ended without an answer"));
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) fail(QStringLiteral("the file chooser returned no file"));
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) fail(QStringLiteral("the chosen location is not a local file"));
    co_return chosen.toLocalFile();
}

}  // namespace moravine

