#include "features/plugins/presentation/official_sidecar_section_model.h"

#include "core/config/server_config_controller.h"
#include "core/desktop/portal_file_chooser.h"
#include "core/diagnostics/diag_log.h"
#include "core/storage/file_reading.h"
#include "features/auth/data/auth_session_store.h"
#include "features/plugins/application/sidecar_snapshot_controller.h"
#include "features/plugins/data/sidecar_api.h"
#include "features/plugins/presentation/plugin_page_texts.h"
#include "features/updates/application/update_service_config.h"
#include "l10n/app_localizations.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace moravine {

namespace {

// A sidecar package is a compressed archive; anything larger than this is
// refused before it is read into memory.
constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

ProviderContainer &container() { return ProviderContainer::instance(); }

std::optional<QString> firstLocalFile(const PortalChooserReply &reply) {
    if (reply.code != 0) return std::nullopt;
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty() || !QUrl(uris.first()).isLocalFile()) return std::nullopt;
    return QUrl(uris.first()).toLocalFile();
}

SidecarDesktop systemDesktop() {
    SidecarDesktop desktop;
    desktop.chooseArchive = []() -> QCoro::Task<std::optional<QString>> {
        QVariantMap options{{QStringLiteral("multiple"), false}};
        auto ask = askPortalFileChooser(QStringLiteral("OpenFile"), AppLocalizations::of().text(QStringLiteral("plugins.sidecar.package")), std::move(options),
                                        QStringLiteral("sidecar package chooser"));
        const PortalChooserReply reply = co_await std::move(ask);
        co_return firstLocalFile(reply);
    };
    desktop.chooseLogTarget = [](QString name) -> QCoro::Task<std::optional<QString>> {
        QVariantMap options{{QStringLiteral("current_name"), name}};
        auto ask = askPortalFileChooser(QStringLiteral("SaveFile"), AppLocalizations::of().text(QStringLiteral("plugins.sidecar.logFile")), std::move(options),
                                        QStringLiteral("sidecar log save dialog"));
        const PortalChooserReply reply = co_await std::move(ask);
        co_return firstLocalFile(reply);
    };
    desktop.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return desktop;
}

bool isPackageName(const QString &path) {
    const QString name = QFileInfo(path).fileName().toLower();
    return name.endsWith(QLatin1String(".gz")) || name.endsWith(QLatin1String(".tgz"));
}

// Writes the text as UTF-8, replacing what is there; the error text or empty.
QString writeLogFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) return file.errorString();
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace

const Provider<SidecarDesktop> sidecarDesktopProvider(QStringLiteral("sidecarDesktopProvider"), [](ProviderRef &) {
    return std::make_shared<SidecarDesktop>(systemDesktop());
});

OfficialSidecarSectionModel::OfficialSidecarSectionModel(QObject *parent) : QObject(parent) {
    _subscription = container().listen<SidecarSnapshotController>(
        sidecarSnapshotProvider, [this](const std::shared_ptr<SidecarSnapshotController> &) { _follow(); }, false);
    _follow();
}

OfficialSidecarSectionModel::~OfficialSidecarSectionModel() { _watch.reset(); }

void OfficialSidecarSectionModel::_follow() {
    QObject::disconnect(_connection);
    _watch.reset();
    auto controller = container().read(sidecarSnapshotProvider);
    if (controller) {
        _connection = connect(controller.get(), &SidecarSnapshotController::changed, this, &OfficialSidecarSectionModel::changed);
        if (_active) _watch = controller->watch();
    }
    emit changed();
}

void OfficialSidecarSectionModel::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    auto controller = container().read(sidecarSnapshotProvider);
    if (!active)
        _watch.reset();
    else if (controller && !_watch)
        _watch = controller->watch();
    emit activeChanged();
}

bool OfficialSidecarSectionModel::hasSnapshot() const {
    auto controller = container().read(sidecarSnapshotProvider);
    return controller && controller->snapshot().has_value();
}

QString OfficialSidecarSectionModel::subtitle() const {
    const QString host = builtInUpdateServiceConfig().serviceUrl.host();
    return AppLocalizations::of().text(QStringLiteral("plugins.sidecar.subtitle"), {{QStringLiteral("host"), host}});
}

QString OfficialSidecarSectionModel::byteText(qint64 bytes) {
    if (bytes < 1) return QStringLiteral("0 B");
    static const char *units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int divisions = 0;
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    return (divisions == 0 ? QString::number(qint64(value)) : QString::number(value, 'f', 1)) + QLatin1Char(' ') +
           QLatin1String(units[divisions]);
}

std::optional<int> OfficialSidecarSectionModel::parsePort(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 65535) return std::nullopt;
    return int(value);
}

QVariantMap OfficialSidecarSectionModel::_card(const SidecarState &s) const {
    const CardState local = _cards.value(s.id);
    const bool active = s.status == SidecarStatus::downloading || s.status == SidecarStatus::starting;
    const bool locked = local.busy || active;
    QString statusName;
    switch (s.status) {
    case SidecarStatus::uninstalled: statusName = QStringLiteral("uninstalled"); break;
    case SidecarStatus::downloading: statusName = QStringLiteral("downloading"); break;
    case SidecarStatus::installed: statusName = QStringLiteral("installed"); break;
    case SidecarStatus::starting: statusName = QStringLiteral("starting"); break;
    case SidecarStatus::running: statusName = QStringLiteral("running"); break;
    case SidecarStatus::failed: statusName = QStringLiteral("failed"); break;
    }
    // Version line.
    const QString version = s.version.value_or(QString()).trimmed();
    QString versionLine = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.version"), {{QStringLiteral("version"), version.isEmpty() ? AppLocalizations::of().text(QStringLiteral("plugins.sidecar.unknownVersion")) : version}});
    if (s.latestVersion && !s.latestVersion->isEmpty()) versionLine += AppLocalizations::of().text(QStringLiteral("plugins.sidecar.latest"), {{QStringLiteral("version"), *s.latestVersion}});
    if (s.installedBy == QLatin1String("upload")) versionLine += AppLocalizations::of().text(QStringLiteral("plugins.sidecar.localInstall"));
    // Port line.
    QString portValue, portNote;
    if (s.preferredPort > 0) {
        portValue = QString::number(s.preferredPort);
        portNote = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.portFixed"));
    } else {
        portValue = s.port ? QString::number(*s.port) : AppLocalizations::of().text(QStringLiteral("plugins.sidecar.portAuto"));
        portNote = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.portAssigned"));
    }
    // Progress.
    double progress = 0;
    QString progressText;
    if (s.status == SidecarStatus::downloading) {
        if (s.percent < 0) {
            progress = 0.05;
            progressText = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.downloaded"), {{QStringLiteral("size"), byteText(s.downloadedBytes)}});
        } else {
            progress = qBound(0.0, s.percent / 100.0, 1.0);
            progressText = QStringLiteral("%1% · ").arg(s.percent) + byteText(s.downloadedBytes) + QStringLiteral(" / ") +
                           byteText(s.totalBytes);
        }
    } else if (s.status == SidecarStatus::starting) {
        progress = 1;
        progressText = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.startingProcess"));
    }
    return QVariantMap{
        {QStringLiteral("id"), s.id},
        {QStringLiteral("displayName"), s.displayName},
        {QStringLiteral("summary"), s.summary},
        {QStringLiteral("status"), statusName},
        {QStringLiteral("statusLabel"), s.statusLabel()},
        {QStringLiteral("baseUrl"), s.baseUrl.value_or(QString())},
        {QStringLiteral("showVersion"), s.status == SidecarStatus::installed || s.status == SidecarStatus::running ||
                                            s.status == SidecarStatus::starting},
        {QStringLiteral("versionLine"), versionLine},
        {QStringLiteral("updateAvailable"), s.updateAvailable},
        {QStringLiteral("upgradeLabel"), AppLocalizations::of().text(QStringLiteral("plugins.sidecar.upgrade"), {{QStringLiteral("version"), s.latestVersion.value_or(QString())}})},
        {QStringLiteral("hasPanel"), s.hasPanel},
        {QStringLiteral("portValue"), portValue},
        {QStringLiteral("portNote"), portNote},
        {QStringLiteral("portEditText"), s.preferredPort >= 1 ? QString::number(s.preferredPort) : QString()},
        {QStringLiteral("showProgress"), active},
        {QStringLiteral("progress"), progress},
        {QStringLiteral("progressText"), progressText},
        {QStringLiteral("serverError"), s.error.value_or(QString())},
        {QStringLiteral("error"), local.error},
        {QStringLiteral("busy"), local.busy},
        {QStringLiteral("locked"), locked},
        {QStringLiteral("checking"), local.checking},
        {QStringLiteral("exporting"), local.exporting},
        {QStringLiteral("logTail"), s.logTail.join(QLatin1Char('\n'))},
        {QStringLiteral("hasLogTail"), !s.logTail.isEmpty()},
    };
}

QVariantList OfficialSidecarSectionModel::cards() const {
    QVariantList list;
    auto controller = container().read(sidecarSnapshotProvider);
    if (!controller || !controller->snapshot()) return list;
    for (const SidecarState &state : controller->snapshot()->sidecars) list.append(_card(state));
    return list;
}

void OfficialSidecarSectionModel::_setError(const QString &id, const QString &text) {
    _cards[id].error = text;
    emit changed();
}

void OfficialSidecarSectionModel::_beginStep(const QString &id, bool CardState::*flag) {
    CardState &card = _cards[id];
    card.*flag = true;
    card.error.clear();
    emit changed();
}

void OfficialSidecarSectionModel::_endStep(const QString &id, bool CardState::*flag, const QString &error,
                                           ErrorShown shown) {
    CardState &card = _cards[id];
    card.*flag = false;
    if (shown == ErrorShown::always || !error.isEmpty()) card.error = error;
    emit changed();
}

// ---- actions ------------------------------------------------------------------------

void OfficialSidecarSectionModel::run(const QString &id, const QString &action) {
    SidecarAction value;
    if (action == u"download")
        value = SidecarAction::download;
    else if (action == u"start")
        value = SidecarAction::start;
    else if (action == u"stop")
        value = SidecarAction::stop;
    else if (action == u"uninstall")
        value = SidecarAction::uninstall;
    else
        return;
    _runTask(QPointer<OfficialSidecarSectionModel>(this), id, value);
}

QCoro::Task<void> OfficialSidecarSectionModel::_runTask(QPointer<OfficialSidecarSectionModel> self, QString id,
                                                       SidecarAction action) {
    self->_beginStep(id, &CardState::busy);
    auto controller = container().read(sidecarSnapshotProvider);
    QString error;
    try {
        auto call = controller->perform(id, action);
        co_await std::move(call);
    } catch (...) {
        error = pluginFailureText(std::current_exception());
    }
    if (self) self->_endStep(id, &CardState::busy, error, ErrorShown::always);
}

void OfficialSidecarSectionModel::upgrade(const QString &id) {
    auto controller = container().read(sidecarSnapshotProvider);
    _simpleTask(QPointer<OfficialSidecarSectionModel>(this), id, [controller, id] { return controller->upgrade(id); });
}

bool OfficialSidecarSectionModel::savePort(const QString &id, const QString &text) {
    const std::optional<int> port = parsePort(text);
    if (!port) return false;
    auto controller = container().read(sidecarSnapshotProvider);
    const int value = *port;
    _simpleTask(QPointer<OfficialSidecarSectionModel>(this), id,
                [controller, id, value] { return controller->setPort(id, value); });
    return true;
}

QCoro::Task<void> OfficialSidecarSectionModel::_simpleTask(QPointer<OfficialSidecarSectionModel> self, QString id,
                                                          std::function<QCoro::Task<void>()> call) {
    self->_setError(id, QString());
    QString error;
    try {
        auto task = call();
        co_await std::move(task);
    } catch (...) {
        error = pluginFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (!error.isEmpty()) self->_setError(id, error);
}

void OfficialSidecarSectionModel::checkUpdates(const QString &id) {
    if (_cards.value(id).checking) return;
    _checkTask(QPointer<OfficialSidecarSectionModel>(this), id);
}

QCoro::Task<void> OfficialSidecarSectionModel::_checkTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_beginStep(id, &CardState::checking);
    auto controller = container().read(sidecarSnapshotProvider);
    QString error;
    try {
        auto call = controller->checkUpdates();
        co_await std::move(call);
    } catch (...) {
        error = pluginFailureText(std::current_exception());
    }
    if (self) self->_endStep(id, &CardState::checking, error, ErrorShown::onFailure);
}

void OfficialSidecarSectionModel::uploadArchive(const QString &id) {
    if (_cards.value(id).busy) return;
    _uploadTask(QPointer<OfficialSidecarSectionModel>(this), id);
}

QCoro::Task<void> OfficialSidecarSectionModel::_uploadTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    auto desktop = container().read(sidecarDesktopProvider);
    std::optional<QString> path;
    try {
        auto choose = desktop->chooseArchive();
        path = co_await std::move(choose);
    } catch (...) {
        if (self) self->_setError(id, pluginFailureText(std::current_exception()));
        co_return;
    }
    if (!self || !path) co_return;
    self->_beginStep(id, &CardState::busy);
    QString error;
    try {
        // One package of the two archive kinds the server takes.
        if (!isPackageName(*path)) throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("plugins.sidecar.wrongPackage")).toStdString());
        std::optional<QByteArray> bytes;
        try {
            auto reading = readFileInBackground(*path, kMaxPackageBytes);
            bytes = co_await std::move(reading);
        } catch (const FileTooLargeError &) {
            throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("plugins.sidecar.packageTooLarge"), {{QStringLiteral("limit"), kMaxPackageBytes / 1048576}}).toStdString());
        }
        if (!bytes) throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("plugins.sidecar.fileMissing")).toStdString());
        auto controller = container().read(sidecarSnapshotProvider);
        auto call = controller->upload(id, QFileInfo(*path).fileName(), std::move(*bytes));
        co_await std::move(call);
    } catch (...) {
        error = pluginFailureText(std::current_exception());
    }
    if (self) self->_endStep(id, &CardState::busy, error, ErrorShown::always);
}

void OfficialSidecarSectionModel::exportLogs(const QString &id) {
    if (_cards.value(id).exporting) return;
    _exportTask(QPointer<OfficialSidecarSectionModel>(this), id);
}

QCoro::Task<void> OfficialSidecarSectionModel::_exportTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_beginStep(id, &CardState::exporting);
    QString error;
    try {
        auto api = container().read(sidecarApiProvider);
        auto fetch = api->fetchLogs(id);
        const QString logs = co_await std::move(fetch);
        if (!self) co_return;
        auto desktop = container().read(sidecarDesktopProvider);
        auto choose = desktop->chooseLogTarget(id + QStringLiteral(".log"));
        const std::optional<QString> target = co_await std::move(choose);
        if (!self) co_return;
        if (target) {
            QFuture<QString> writing = QtConcurrent::run(writeLogFile, *target, logs.toUtf8());
            const QString failure = co_await std::move(writing);
            if (!failure.isEmpty()) throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("plugins.sidecar.logWriteFailed"), {{QStringLiteral("error"), failure}}).toStdString());
        }
    } catch (...) {
        error = pluginFailureText(std::current_exception());
    }
    if (self) self->_endStep(id, &CardState::exporting, error, ErrorShown::onFailure);
}


void OfficialSidecarSectionModel::openPanel(const QString &id) {
    _panelTask(QPointer<OfficialSidecarSectionModel>(this), id);
}

QCoro::Task<void> OfficialSidecarSectionModel::_panelTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_setError(id, QString());
    std::optional<AuthSession> session;
    try {
        auto store = container().read(authSessionStoreProvider);
        if (store) {
            auto read = store->read();
            session = co_await std::move(read);
        }
    } catch (...) {
        session.reset();
    }
    if (!self) co_return;
    auto config = container().read(serverConfigControllerProvider);
    const bool configured = config && config->current() && !config->current()->baseUrl.isEmpty();
    if (!session || session->token.isEmpty() || !configured) {
        self->_setError(id, AppLocalizations::of().text(QStringLiteral("plugins.sidecar.signedOut")));
        co_return;
    }
    QString base = config->current()->baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString path = SidecarApi::panelUrl(id, session->token);
    const QUrl url(base + path, QUrl::StrictMode);
    // The address carries the session: only its redacted form is logged.
    DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("sidecar_panel_open"),
                        {{QStringLiteral("id"), id}, {QStringLiteral("path"), SidecarApi::redactedPanelUrl(path)}});
    auto desktop = container().read(sidecarDesktopProvider);
    if (!desktop->openUrl(url)) self->_setError(id, AppLocalizations::of().text(QStringLiteral("plugins.sidecar.noBrowser")));
}

}  // namespace moravine
