/*
 * Feeds the sidecar cards of a page from a shared snapshot controller and runs the actions of
 * those cards. A change of the controller or of a card's local state emits changed(), which
 * rebuilds the card maps and merges them into the list model row by row. What the server reports
 * comes from the snapshot; busy, checking, exporting and the last local error live in _cards under
 * the sidecar's id. Actions are coroutines that hold a QPointer to the model, catch their failures
 * as text and put that text on the card. File choosers and the browser are reached through
 * sidecarDesktopProvider.
 */
#include "features/plugins/presentation/official_sidecar_section_model.h"

#include "core/config/server_config_controller.h"
#include "core/desktop/portal_file_chooser.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/save_file_dialog.h"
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

ProviderContainer &officialSidecarSectionModelContainer() { return ProviderContainer::instance(); }

// A non-zero code, an empty list or a URI that is not a local file gives nullopt, which
// _uploadTask() takes as no choice made. The emptiness test has to come before first(), which must
// not be called on an empty list.
std::optional<QString> firstLocalFile(const PortalChooserReply &reply) {
    if (reply.code != 0) return std::nullopt;
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty() || !QUrl(uris.first()).isLocalFile()) return std::nullopt;
    return QUrl(uris.first()).toLocalFile();
}

SidecarDesktop systemDesktop() {
    SidecarDesktop desktop;
    // The coroutine lambdas here capture nothing and take their arguments by value, so what they
    // need after a suspension is in their own frame and not in a caller's temporary.
    desktop.chooseArchive = [](SidecarFileType type) -> QCoro::Task<std::optional<QString>> {
        QVariantMap options{{QStringLiteral("multiple"), false}};
        setPortalFileFilter(options, type.label, type.extensions);
        auto ask = askPortalFileChooser(QStringLiteral("OpenFile"), type.label, std::move(options),
                                        QStringLiteral("sidecar package chooser"));
        const PortalChooserReply reply = co_await std::move(ask);
        co_return firstLocalFile(reply);
    };
    desktop.chooseLogTarget = [](QString name, SidecarFileType type) -> QCoro::Task<std::optional<QString>> {
        SaveFileRequest request;
        request.title = type.label;
        request.filterLabel = type.label;
        request.extensions = type.extensions;
        request.suggestedName = name;
        // The dialog is a local of the coroutine, so it lives until the awaited answer has come.
        PortalSaveFileDialog dialog;
        auto ask = dialog.chooseSaveLocation(std::move(request));
        co_return co_await std::move(ask);
    };
    desktop.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return desktop;
}

// Goes by the name alone, in any letter case: "a.tar.gz" and "A.TGZ" pass, "a.zip" does not. The
// contents are not looked at.
bool isPackageName(const QString &path) {
    const QString name = QFileInfo(path).fileName().toLower();
    return name.endsWith(QLatin1String(".gz")) || name.endsWith(QLatin1String(".tgz"));
}

// Writes the text as UTF-8, replacing what is there; the error text or empty.
QString writeLogFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit().
    // Each early return leaves without a commit, so a failed write keeps the file that was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A short write counts as a failure too, not only the -1 of an error.
    if (file.write(bytes) != bytes.size()) return file.errorString();
    if (!file.commit()) return file.errorString();
    return {};
}

}  // namespace

const Provider<SidecarDesktop> sidecarDesktopProvider(QStringLiteral("sidecarDesktopProvider"), [](ProviderRef &) {
    return std::make_shared<SidecarDesktop>(systemDesktop());
});

// ---- the card list -------------------------------------------------------------------

int SidecarCardList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_cards.size()); }

// An invalid index, a row past the end or an unknown role gives an empty QVariant. The _cards of
// this class is the list of shown maps, not the section's table of local states.
QVariant SidecarCardList::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _cards.size()) return {};
    if (role == sidecarRole) return _cards.at(index.row());
    if (role == idRole) return _cards.at(index.row()).value(QStringLiteral("id"));
    return {};
}

QHash<int, QByteArray> SidecarCardList::roleNames() const { return {{sidecarRole, "sidecar"}, {idRole, "sidecarId"}}; }

// Changes the shown rows into next with the fewest signals it can, so that views keep the
// delegates of cards that stay. For example, A B C with next C A D: B is removed, C moves from row
// 1 to row 0, A is already in place and D is inserted at row 2. Each change of _cards stands
// between its begin and end call, as QAbstractItemModel requires.
void SidecarCardList::sync(const QList<QVariantMap> &next) {
    const auto idOf = [](const QVariantMap &card) { return card.value(QStringLiteral("id")).toString(); };
    QStringList wanted;
    for (const QVariantMap &card : next) wanted << idOf(card);
    // Rows whose sidecar is gone (and repeated ids) leave first.
    for (int row = int(_cards.size()) - 1; row >= 0; --row) {
        const QString id = idOf(_cards.at(row));
        bool duplicate = false;
        // Only earlier rows are compared, so of several rows with one id the first stays.
        for (int before = 0; before < row; ++before)
            if (idOf(_cards.at(before)) == id) duplicate = true;
        if (!wanted.contains(id) || duplicate) {
            beginRemoveRows({}, row, row);
            _cards.removeAt(row);
            endRemoveRows();
        }
    }
    for (int row = 0; row < next.size(); ++row) {
        const QString id = idOf(next.at(row));
        int found = -1;
        // Rows before this one already match next, so the search starts here; an id repeated in
        // next therefore gets a row of its own.
        for (int at = row; at < _cards.size(); ++at)
            if (idOf(_cards.at(at)) == id) {
                found = at;
                break;
            }
        if (found < 0) {
            beginInsertRows({}, row, row);
            _cards.insert(row, next.at(row));
            endInsertRows();
            continue;
        }
        if (found != row) {
            // The row found is always below its target, so the target can be given as it is; a
            // move downwards would need the place after it.
            beginMoveRows({}, found, found, {}, row);
            _cards.move(found, row);
            endMoveRows();
        }
        // The whole maps are compared, so a card whose values are all the same sends no signal.
        // The id role is left out of the signal because the id is what matched the row.
        if (_cards.at(row) != next.at(row)) {
            _cards[row] = next.at(row);
            emit dataChanged(index(row), index(row), {sidecarRole});
        }
    }
    if (_cards.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(_cards.size()) - 1);
        _cards.resize(next.size());
        endRemoveRows();
    }
}

// ---- the section ---------------------------------------------------------------------

OfficialSidecarSectionModel::OfficialSidecarSectionModel(QObject *parent) : QObject(parent) {
    // Connected before anything outside can connect to changed(), and direct connections run in
    // the order they were made: the rows are up to date by the time a binding reads cards().
    connect(this, &OfficialSidecarSectionModel::changed, this, &OfficialSidecarSectionModel::_syncCards);
    _subscription = officialSidecarSectionModelContainer().listen<SidecarSnapshotController>(
        sidecarSnapshotProvider, [this](const std::shared_ptr<SidecarSnapshotController> &) { _follow(); }, false);
    // Makes the first connection and fills the rows from a snapshot that may already be there.
    _follow();
}

OfficialSidecarSectionModel::~OfficialSidecarSectionModel() = default;

// Runs again when the provider hands out a controller. The old connection is dropped first, as
// otherwise one change could arrive twice or come from a controller no longer in use. The final
// changed() is needed because the new controller's state can differ without it sending a signal.
void OfficialSidecarSectionModel::_follow() {
    QObject::disconnect(_connection);
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    if (controller)
        _connection = connect(controller.get(), &SidecarSnapshotController::changed, this, &OfficialSidecarSectionModel::changed);
    emit changed();
}

// Without a controller or a snapshot next stays empty, which removes all rows.
void OfficialSidecarSectionModel::_syncCards() {
    QList<QVariantMap> next;
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    if (controller && controller->snapshot())
        for (const SidecarState &state : controller->snapshot()->sidecars) next.append(_card(state));
    _cardList.sync(next);
}

// Gives a text only when there is nothing else to show: no snapshot, a stored error and no load
// under way. Once a snapshot exists, a failed reload is not reported here.
QString OfficialSidecarSectionModel::loadError() const {
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    if (!controller || controller->snapshot() || !controller->error() || controller->isLoading()) return {};
    return pluginFailureText(controller->error());
}

bool OfficialSidecarSectionModel::loading() const {
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    return controller && controller->isLoading();
}

void OfficialSidecarSectionModel::retry() {
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    if (!controller) return;
    // The controller is passed as a parameter, so the coroutine's frame shares ownership until the
    // refresh ends; a captured pointer would go with the temporary lambda.
    [](std::shared_ptr<SidecarSnapshotController> controller) -> QCoro::Task<void> {
        auto again = controller->refresh();
        co_await std::move(again);
    }(controller);
    emit changed();
}

bool OfficialSidecarSectionModel::hasSnapshot() const {
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    return controller && controller->snapshot().has_value();
}

QString OfficialSidecarSectionModel::subtitle() const {
    const QString host = builtInUpdateServiceConfig().serviceUrl.host();
    return AppLocalizations::of().text(QStringLiteral("plugins.sidecar.subtitle"), {{QStringLiteral("host"), host}});
}

// Divides by 1024 and shows one decimal from KB on: 1023 gives "1023 B" and 1536 gives "1.5 KB".
// Zero and negative counts give "0 B".
QString OfficialSidecarSectionModel::byteText(qint64 bytes) {
    if (bytes < 1) return QStringLiteral("0 B");
    static const char *units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int divisions = 0;
    // The limit of 3 is the last index of units, so larger sizes stay in GB: 2048 GB is shown as
    // "2048.0 GB".
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    return (divisions == 0 ? QString::number(qint64(value)) : QString::number(value, 'f', 1)) + QLatin1Char(' ') +
           QLatin1String(units[divisions]);
}

// Empty text means 0, the automatic port, and nullopt means the text is refused. " 8080 " gives
// 8080; "70000", "-1" and "abc" give nullopt. Parsing as 64 bits lets the range test see numbers
// too large for a port.
std::optional<int> OfficialSidecarSectionModel::parsePort(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 65535) return std::nullopt;
    return int(value);
}

// Joins the server's state of one sidecar with the local state kept under its id. The result is
// also what sync() compares, so a value added here makes the row update whenever that value
// changes.
QVariantMap OfficialSidecarSectionModel::_card(const SidecarState &s) const {
    // value() gives a default state for an id that no action has touched yet, without adding an
    // entry.
    const CardState local = _cards.value(s.id);
    const bool active = s.status == SidecarStatus::downloading || s.status == SidecarStatus::starting;
    // Locked while a local step is busy or the server is downloading or starting; checking and
    // exporting do not lock the card.
    const bool locked = local.busy || active;
    QString statusName;
    // These names are fixed keys, apart from the label in statusLabel. There is no default case,
    // so compilers that check enum switches can point out a new status.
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
    // A missing or blank version becomes the text for an unknown one. The latest version and the
    // local install note are appended only when they apply.
    QString versionLine = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.version"), {{QStringLiteral("version"), version.isEmpty() ? AppLocalizations::of().text(QStringLiteral("plugins.sidecar.unknownVersion")) : version}});
    if (s.latestVersion && !s.latestVersion->isEmpty()) versionLine += AppLocalizations::of().text(QStringLiteral("plugins.sidecar.latest"), {{QStringLiteral("version"), *s.latestVersion}});
    if (s.installedBy == QLatin1String("upload")) versionLine += AppLocalizations::of().text(QStringLiteral("plugins.sidecar.localInstall"));
    // Port line.
    QString portValue, portNote;
    // A fixed port is shown even when the running port differs. Without one, the port in use is
    // shown, or the automatic text if there is none yet.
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
        // A negative percentage means that no share can be given: the bar gets a fixed sliver of
        // 0.05 and the text names only the bytes received so far.
        if (s.percent < 0) {
            progress = 0.05;
            progressText = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.downloaded"), {{QStringLiteral("size"), byteText(s.downloadedBytes)}});
        } else {
            // 42 percent gives 0.42; the bounds keep the bar within its track.
            progress = qBound(0.0, s.percent / 100.0, 1.0);
            progressText = QStringLiteral("%1% · ").arg(s.percent) + byteText(s.downloadedBytes) + QStringLiteral(" / ") +
                           byteText(s.totalBytes);
        }
    } else if (s.status == SidecarStatus::starting) {
        // Starting has no measure of its own, so the bar is full and the text tells what is going
        // on.
        progress = 1;
        progressText = AppLocalizations::of().text(QStringLiteral("plugins.sidecar.startingProcess"));
    }
    // The port's edit text is empty for an automatic port, which parsePort() reads back as 0. The
    // server's error and the local one stay under separate keys, so neither hides the other.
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

// Reads the rows that _syncCards() last merged, not the snapshot itself.
QVariantList OfficialSidecarSectionModel::cards() const {
    QVariantList list;
    for (const QVariantMap &card : _cardList.cards()) list.append(card);
    return list;
}

// Creates the local state if the id has none; an empty text clears the error.
void OfficialSidecarSectionModel::_setError(const QString &id, const QString &text) {
    _cards[id].error = text;
    emit changed();
}

// The flag is a pointer to a member, so one method serves busy, checking and exporting. The old
// error goes in the same step, and changed() comes last so that listeners see both.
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
    // With always, an empty error is written too and clears the card's text. With onFailure, a
    // success leaves the text alone, so an error that another step set in the meantime stays
    // visible.
    if (shown == ErrorShown::always || !error.isEmpty()) card.error = error;
    emit changed();
}

// ---- actions ------------------------------------------------------------------------

void OfficialSidecarSectionModel::run(const QString &id, const QString &action) {
    // An action name not listed here returns without starting anything.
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

// The failure is kept as text because the step has to end in the same way after success and
// failure: whichever it was, _endStep() clears busy, or the card would stay locked. The model is
// checked again there, since it may have gone during the await.
QCoro::Task<void> OfficialSidecarSectionModel::_runTask(QPointer<OfficialSidecarSectionModel> self, QString id,
                                                       SidecarAction action) {
    self->_beginStep(id, &CardState::busy);
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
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
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    // The lambda holds its own copies of the controller pointer and the id, so the call does not
    // depend on this method's locals.
    _simpleTask(QPointer<OfficialSidecarSectionModel>(this), id, [controller, id] { return controller->upgrade(id); });
}

// False means that the text was refused and nothing was sent. True means only that the request has
// started; a later failure shows up as the card's error.
bool OfficialSidecarSectionModel::savePort(const QString &id, const QString &text) {
    const std::optional<int> port = parsePort(text);
    if (!port) return false;
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    const int value = *port;
    _simpleTask(QPointer<OfficialSidecarSectionModel>(this), id,
                [controller, id, value] { return controller->setPort(id, value); });
    return true;
}

// For calls that set no flag on the card: the error is cleared at the start and set again only on
// failure. The function is taken by value, so its captures live in this frame until the awaited
// task is done.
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
    // A second request is ignored while the first runs, as the first to end would clear the flag
    // for both.
    if (_cards.value(id).checking) return;
    _checkTask(QPointer<OfficialSidecarSectionModel>(this), id);
}

QCoro::Task<void> OfficialSidecarSectionModel::_checkTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_beginStep(id, &CardState::checking);
    auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
    QString error;
    try {
        // The check takes no id: the id only decides which card shows the flag and the error.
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

// The chooser comes before _beginStep(), so a cancelled choice leaves the card as it was, with its
// earlier error and without a busy phase.
QCoro::Task<void> OfficialSidecarSectionModel::_uploadTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    auto desktop = officialSidecarSectionModelContainer().read(sidecarDesktopProvider);
    std::optional<QString> path;
    try {
        auto choose = desktop->chooseArchive(SidecarFileType{
            AppLocalizations::of().text(QStringLiteral("plugins.sidecar.package")), {QStringLiteral("gz"), QStringLiteral("tgz")}});
        path = co_await std::move(choose);
    } catch (...) {
        if (self) self->_setError(id, pluginFailureText(std::current_exception()));
        co_return;
    }
    if (!self || !path) co_return;
    self->_beginStep(id, &CardState::busy);
    QString error;
    // The name check throws inside this block, so a wrong file ends like a failed upload: its text
    // goes on the card and busy is cleared.
    try {
        // One package of the two archive kinds the server takes, sent as a
        // stream from the file (never read into memory as a whole).
        if (!isPackageName(*path)) throw std::runtime_error(AppLocalizations::of().text(QStringLiteral("plugins.sidecar.wrongPackage")).toStdString());
        auto controller = officialSidecarSectionModelContainer().read(sidecarSnapshotProvider);
        auto call = controller->upload(id, QFileInfo(*path).fileName(), *path);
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

// Fetches the logs first and asks for a target afterwards, so a failed fetch opens no dialog. A
// cancelled dialog ends the step without an error.
QCoro::Task<void> OfficialSidecarSectionModel::_exportTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_beginStep(id, &CardState::exporting);
    QString error;
    try {
        auto api = officialSidecarSectionModelContainer().read(sidecarApiProvider);
        auto fetch = api->fetchLogs(id);
        const QString logs = co_await std::move(fetch);
        if (!self) co_return;
        auto desktop = officialSidecarSectionModelContainer().read(sidecarDesktopProvider);
        auto choose = desktop->chooseLogTarget(
            id + QStringLiteral(".log"),
            SidecarFileType{AppLocalizations::of().text(QStringLiteral("plugins.sidecar.logFile")), {QStringLiteral("log"), QStringLiteral("txt")}});
        const std::optional<QString> target = co_await std::move(choose);
        // If the page has gone while the dialog was open, nothing is written.
        if (!self) co_return;
        if (target) {
            // The write runs on a pool thread, so a slow disk does not hold up the interface. The
            // worker gets copies of the path and the bytes and touches no member of the model.
            QFuture<QString> writing = QtConcurrent::run(writeLogFile, *target, logs.toUtf8());
            const QString failure = co_await std::move(writing);
            // The worker returns its error as text; throwing it here brings it to the same handler
            // as a failed fetch.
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

// Needs a session with a token and a configured server address; if one of them is missing, the
// card shows the signed-out text and no browser opens.
QCoro::Task<void> OfficialSidecarSectionModel::_panelTask(QPointer<OfficialSidecarSectionModel> self, QString id) {
    self->_setError(id, QString());
    std::optional<AuthSession> session;
    try {
        auto store = officialSidecarSectionModelContainer().read(authSessionStoreProvider);
        if (store) {
            auto read = store->read();
            session = co_await std::move(read);
        }
    } catch (...) {
        // A session store that cannot be read is treated like one without a session.
        session.reset();
    }
    if (!self) co_return;
    // Read after the await, so the address is the one configured now and not the one from when the
    // panel was asked for.
    auto config = officialSidecarSectionModelContainer().read(serverConfigControllerProvider);
    const bool configured = config && config->current() && !config->current()->baseUrl.isEmpty();
    if (!session || session->token.isEmpty() || !configured) {
        self->_setError(id, AppLocalizations::of().text(QStringLiteral("plugins.sidecar.signedOut")));
        co_return;
    }
    // A copy, because the loop below cuts all trailing slashes before the panel's path is
    // appended.
    QString base = config->current()->baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString path = SidecarApi::panelUrl(id, session->token);
    // In strict mode a malformed address gives an invalid QUrl instead of being corrected.
    const QUrl url(base + path, QUrl::StrictMode);
    // The address carries the session: only its redacted form is logged.
    DiagLog::diagnostic(QStringLiteral("plugins"), QStringLiteral("sidecar_panel_open"),
                        {{QStringLiteral("id"), id}, {QStringLiteral("path"), SidecarApi::redactedPanelUrl(path)}});
    auto desktop = officialSidecarSectionModelContainer().read(sidecarDesktopProvider);
    // A false result from the desktop is the only sign that the panel did not open, so it becomes
    // the card's error.
    if (!desktop->openUrl(url)) self->_setError(id, AppLocalizations::of().text(QStringLiteral("plugins.sidecar.noBrowser")));
}

}  // namespace moravine
