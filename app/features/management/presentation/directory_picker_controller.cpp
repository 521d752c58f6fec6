/*
 * Keeps the picker's state in sets and maps keyed by one string per tree node, and rebuilds the
 * flat row list from them each time changed() fires. User actions edit that state at once; loading
 * a level or adding directories then runs in a coroutine that calls the management API and writes
 * its outcome back. Each coroutine carries a guarded pointer and the session number it started
 * with, and compares both after its await before touching the controller. open() and dismissed()
 * advance that number, which cuts off older coroutines.
 */
#include "features/management/presentation/directory_picker_controller.h"

#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/management/data/library_management_api.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"
#include "l10n/l10n_helpers.h"

namespace moravine {

// Row texts are translated while the rows are built, so a language change is treated like any
// other change. The model is synced by the first slot connected to changed(), so slots connected
// later already find it up to date.
DirectoryPickerController::DirectoryPickerController(QObject *parent) : QObject(parent) {
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &DirectoryPickerController::changed);
    connect(this, &DirectoryPickerController::changed, this, [this] { _rowModel.sync(rows()); });
}

// Root "r1" with path "a/b" gives "r1", U+0000, "a/b"; the root itself gives "r1" and a trailing
// U+0000.
QString DirectoryPickerController::keyOf(const QString &rootId, const QString &path) {
    return rootId + QChar(u'\0') + path;
}

// Splits at the first separator, so a root id must not contain U+0000. A key without one is read
// as a bare root id with an empty path.
LibraryDirectorySelection DirectoryPickerController::selectionOf(const QString &key) {
    const qsizetype split = key.indexOf(QChar(u'\0'));
    if (split < 0) return {key, QString()};
    return {key.left(split), key.mid(split + 1)};
}

void DirectoryPickerController::open(const QString &libraryId, const QString &libraryName, const QVariantList &roots) {
    QList<LibraryRoot> list;
    for (const QVariant &root : roots) {
        const QVariantMap map = root.toMap();
        list.append(LibraryRoot{map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("name")).toString()});
    }
    open(libraryId, libraryName, list);
}

void DirectoryPickerController::open(const QString &libraryId, const QString &libraryName,
                                     const QList<LibraryRoot> &roots) {
    // Coroutines of an earlier opening now fail _current(), so none can put an old listing into
    // the maps cleared below.
    ++_session;
    _libraryId = libraryId;
    _libraryName = libraryName;
    _roots = roots;
    _listings.clear();
    _expanded.clear();
    _loading.clear();
    _selected.clear();
    _error = nullptr;
    // An add cut off by the new session returns without lowering this flag, so it has to be
    // lowered here.
    _adding = false;
    emit changed();
}

// Lowers the marks that the cut-off coroutines will no longer lower themselves. Listings,
// expansion and ticks stay until the next open() clears them.
void DirectoryPickerController::dismissed() {
    ++_session;
    _loading.clear();
    _adding = false;
    emit changed();
}

// The pointer is tested first because it turns null when the controller is destroyed during an
// await.
bool DirectoryPickerController::_current(const QPointer<DirectoryPickerController> &self, quint64 session) {
    return self && self->_session == session;
}

QString DirectoryPickerController::errorText() const {
    if (!_error) return {};
    return ApiErrorL10n::localizedMessage(ApiError::fromObject(_error), AppLocalizations::of());
}

// A root arrives with only an id and a name, and its occupancy comes with its own listing, so it
// has to wait for that. A child already got its occupancy from its parent's listing.
bool DirectoryPickerController::_chooseable(const Node &node, const QString &key) const {
    if (node.occupied || _loading.contains(key) || _adding) return false;
    if (node.isRoot && !_listings.contains(key)) return false;
    return true;
}

// Walks the tree depth first, so a node's row comes directly before those of its subtree. A
// collapsed node ends the descent, but expanded nodes below it stay in _expanded and reappear when
// it is opened again.
void DirectoryPickerController::_appendRows(QVariantList &rows, const Node &node) const {
    const QString key = keyOf(node.rootId, node.path);
    const bool expanded = _expanded.contains(key);
    const bool loading = _loading.contains(key);
    QString status;
    if (node.occupied)
        status = catalogText(
            "management.picker.occupied",
            {{QStringLiteral("name"), node.libraryName.value_or(catalogText("management.picker.otherLibrary"))}});
    else
        status = node.expandable ? catalogText("management.picker.selectableExpandable")
                                 : catalogText("management.picker.selectable");
    const bool chooseable = _chooseable(node, key);
    rows.append(QVariantMap{{QStringLiteral("type"), QStringLiteral("node")},
                            {QStringLiteral("key"), key},
                            {QStringLiteral("depth"), node.depth},
                            {QStringLiteral("label"), node.label},
                            {QStringLiteral("isRoot"), node.isRoot},
                            {QStringLiteral("expandable"), node.expandable},
                            {QStringLiteral("expanded"), expanded},
                            {QStringLiteral("loading"), loading},
                            {QStringLiteral("selected"), _selected.contains(key)},
                            {QStringLiteral("occupied"), node.occupied},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("chooseable"), chooseable},
                            {QStringLiteral("expandEnabled"), !loading && (node.isRoot || node.expandable)}});
    if (!expanded) return;
    // The suffix keeps the line's key apart from its node's key, since the row model tells rows
    // apart by key. Under a root at depth 0 the line has depth 1.
    const auto line = [&](const char *type) {
        rows.append(QVariantMap{{QStringLiteral("type"), QString::fromLatin1(type)},
                                {QStringLiteral("key"), key + QStringLiteral("\u0001") + QString::fromLatin1(type)},
                                {QStringLiteral("depth"), node.depth + 1}});
    };
    if (loading) {
        line("loading");
        return;
    }
    const auto listing = _listings.constFind(key);
    if (listing == _listings.constEnd()) return;  // its load failed
    if (listing->entries.isEmpty()) {
        line("empty");
        return;
    }
    // The entry's path already starts from the root, so it is used as it is and not joined to the
    // parent's path.
    for (const LibraryRootEntry &entry : listing->entries) {
        Node child;
        child.rootId = node.rootId;
        child.path = entry.path;
        child.depth = node.depth + 1;
        child.expandable = entry.hasChildren;
        child.label = entry.name;
        child.occupied = entry.occupied;
        child.libraryName = entry.libraryName;
        _appendRows(rows, child);
    }
}

QVariantList DirectoryPickerController::rows() const {
    QVariantList rows;
    for (const LibraryRoot &root : _roots) {
        Node node;
        node.rootId = root.id;
        node.isRoot = true;
        node.expandable = true;
        node.label = root.name;
        // Until this listing arrives the root counts as unoccupied, and _chooseable() holds it
        // back meanwhile.
        const auto listing = _listings.constFind(keyOf(root.id, QString()));
        if (listing != _listings.constEnd()) {
            node.occupied = listing->occupied;
            node.libraryName = listing->libraryName;
        }
        _appendRows(rows, node);
    }
    return rows;
}

// ---- tree --------------------------------------------------------------------------

void DirectoryPickerController::toggle(const QString &key) {
    if (_loading.contains(key)) return;
    const bool missing = !_listings.contains(key);
    if (_expanded.contains(key))
        _expanded.remove(key);
    else
        _expanded.insert(key);
    emit changed();
    // A level whose load failed stays expanded without a listing. The next toggle collapses it and
    // loads nothing; the one after expands it and tries again.
    if (missing && _expanded.contains(key)) _load(key);
}

void DirectoryPickerController::_load(const QString &key) {
    if (_loading.contains(key)) return;
    _loadTask(QPointer<DirectoryPickerController>(this), _session, key);
}

// Parameters are taken by value because the coroutine outlives its caller, and references would
// dangle after the first suspension.
QCoro::Task<void> DirectoryPickerController::_loadTask(QPointer<DirectoryPickerController> self, quint64 session,
                                                       QString key) {
    self->_loading.insert(key);
    self->_error = nullptr;
    emit self->changed();
    const LibraryDirectorySelection node = selectionOf(key);
    try {
        auto api = ProviderContainer::instance().read(libraryManagementApiProvider);
        auto call = api->browseLibraryRoot(node.root, node.path);
        LibraryRootBrowse listing = co_await std::move(call);
        // The key needs no removal here, because open() and dismissed() have already emptied
        // _loading.
        if (!_current(self, session)) co_return;
        self->_listings.insert(key, std::move(listing));
    } catch (...) {
        if (!_current(self, session)) co_return;
        self->_error = std::current_exception();
    }
    // Success and failure both end here; after a failure there is no listing, and errorText() has
    // the reason.
    self->_loading.remove(key);
    emit self->changed();
}

// Ticks are frozen while a batch runs, because the batch works on a copy taken at its start.
void DirectoryPickerController::toggleSelection(const QString &key) {
    if (_adding) return;
    if (_selected.contains(key))
        _selected.removeAll(key);
    else
        _selected.append(key);
    emit changed();
}

void DirectoryPickerController::clearSelection() {
    if (_adding || _selected.isEmpty()) return;
    _selected.clear();
    emit changed();
}

// ---- adding -------------------------------------------------------------------------

void DirectoryPickerController::assign(const QString &key) {
    _assignTask(QPointer<DirectoryPickerController>(this), _session, _libraryId, selectionOf(key));
}

// Success changes no state and only asks for the message and the closing. A failure is stored and
// the dialog stays open for another try.
QCoro::Task<void> DirectoryPickerController::_assignTask(QPointer<DirectoryPickerController> self, quint64 session,
                                                         QString libraryId, LibraryDirectorySelection selection) {
    self->_error = nullptr;
    emit self->changed();
    try {
        auto api = ProviderContainer::instance().read(libraryManagementApiProvider);
        auto call = api->addLibraryDirectory(libraryId, selection.root, selection.path);
        co_await std::move(call);
        if (!_current(self, session)) co_return;
        emit self->messageRequested(selection.path.isEmpty() ? catalogText("management.picker.rootAdded")
                                                             : catalogText("management.picker.directoryAdded"));
        emit self->closeRequested(true);
    } catch (...) {
        if (!_current(self, session)) co_return;
        self->_error = std::current_exception();
        emit self->changed();
    }
}

// Keys become selections in the order ticked, and the request carries them in that order.
void DirectoryPickerController::assignSelected() {
    if (_selected.isEmpty() || _adding) return;
    QList<LibraryDirectorySelection> selections;
    for (const QString &key : _selected) selections.append(selectionOf(key));
    _assignSelectedTask(QPointer<DirectoryPickerController>(this), _session, _libraryId, selections);
}

QCoro::Task<void> DirectoryPickerController::_assignSelectedTask(QPointer<DirectoryPickerController> self,
                                                                 quint64 session, QString libraryId,
                                                                 QList<LibraryDirectorySelection> selections) {
    self->_adding = true;
    self->_error = nullptr;
    emit self->changed();
    try {
        auto api = ProviderContainer::instance().read(libraryManagementApiProvider);
        auto call = api->addLibraryDirectories(libraryId, selections);
        co_await std::move(call);
        if (!_current(self, session)) co_return;
        // Lowered before the closing signals, so their receivers find the controller idle. The
        // return below skips the tail, which serves only failures.
        self->_adding = false;
        emit self->changed();
        emit self->messageRequested(
            catalogText("management.picker.batchAdded", {{QStringLiteral("count"), int(selections.size())}}));
        emit self->closeRequested(true);
        co_return;
    } catch (...) {
        if (!_current(self, session)) co_return;
        self->_error = std::current_exception();
    }
    self->_adding = false;
    emit self->changed();
}

}  // namespace moravine
