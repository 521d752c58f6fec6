/*
 * Backs the audiobook shelf, the folder browser and the rename dialog with state that QML reads
 * through properties. A watch follows the current holder of the book list and signals when a
 * result has settled; the shared page base passes that on as booksChanged, which the shelf turns
 * into rowsChanged and the folder page into placeChanged. Rows are not cached: a read rebuilds
 * them from the watched list, the chosen library, the query or path and the sort, so a setter must
 * change its field before it emits. The rename dialog has no link to the pages and reaches them by
 * invalidating the list's provider. The claim on the back action is shared with the music folder
 * page and is written here in audiobook mode only.
 */
#include "features/audiobooks/presentation/audiobook_library_page_models.h"

#include "core/diagnostics/diag_log.h"
#include "core/routing/app_router.h"
#include "core/routing/router_provider.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/application/audiobook_library_providers.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/auth/application/auth_controller.h"
#include "core/routing/folders_back_requests.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/catalog_text.h"
#include "library/presentation/library_view_settings.h"
#include "l10n/app_localizations.h"

#include <QTimer>
#include <QVariantMap>

#include <cmath>

namespace moravine {

namespace {
using Rules = AudiobookScreenRules;

// Reads the sign-in afresh at each call, so a rename check made after a change of user sees the
// new state. A missing controller or state counts as no session.
std::optional<AuthSession> currentSession() {
    auto auth = ProviderContainer::instance().read(authControllerProvider);
    if (!auth || !auth->state()) return std::nullopt;
    return auth->state()->session;
}

}  // namespace

// ---- auto-hide ----

AudiobookChromeAutoHide::AudiobookChromeAutoHide(Clock clock) : _clock(std::move(clock)) {
    // The steady clock never jumps with the system time, so the cool-down keeps its length. A
    // clock passed in replaces it.
    if (!_clock) _clock = [] { return std::chrono::steady_clock::now(); };
}

// Clears the cool-down as well as the sum, so the next drag step counts at once.
void AudiobookChromeAutoHide::reset() {
    _hidden = false;
    _accumulator = 0;
    _cooldownUntil = {};
}

// Sums drag steps until they pass a threshold, then flips the flag and starts again from zero.
// Steps of 10, 10 and 5 add up to 25, which reaches 24 and hides the controls; after the pause,
// upward steps must add up to -36 to show them again. The true result is the caller's cue to emit
// a signal, so it is returned only when the flag really flipped.
bool AudiobookChromeAutoHide::handle(bool enabled, bool vertical, double offset, bool fromDrag,
                                     std::optional<double> delta) {
    if (!enabled || !vertical) return false;
    // The top is checked before the cool-down and the drag test, so arriving there by momentum or
    // within the pause still shows the controls. This path starts no cool-down of its own.
    if (offset <= 0) {
        _accumulator = 0;
        if (!_hidden) return false;
        _hidden = false;
        return true;
    }
    const auto now = _clock();
    // Steps within the pause are dropped, not saved up: they add nothing to the sum.
    if (now < _cooldownUntil) return false;
    if (!fromDrag) return false;
    const double d = delta.value_or(0);
    if (std::abs(d) < 3) return false;
    // A change of direction discards the distance gathered the other way. After +20, a step of -5
    // leaves -5 rather than 15, so each threshold measures one continuous movement.
    if ((_accumulator > 0 && d < 0) || (_accumulator < 0 && d > 0)) _accumulator = 0;
    _accumulator += d;
    bool changed = false;
    if (!_hidden && _accumulator >= 24) {
        _hidden = true;
        changed = true;
    } else if (_hidden && _accumulator <= -36) {
        _hidden = false;
        changed = true;
    }
    if (!changed) return false;
    // The sum starts from zero for the opposite threshold; otherwise the 24 px or more that hid
    // the controls would have to be undone before the 36 px began to count.
    _accumulator = 0;
    _cooldownUntil = now + std::chrono::milliseconds(220);
    return true;
}

// ---- book list ----

AudiobookBookListWatch::AudiobookBookListWatch(QObject *parent) : QObject(parent) {
    _subscription = ProviderContainer::instance().listen<TracksAsyncValue<QList<AudiobookSummary>>>(
        audiobookBooksProvider,
        [this](const std::shared_ptr<TracksAsyncValue<QList<AudiobookSummary>>> &holder) { attach(holder); }, true);
}

// Moves the watch to a new holder. The old connection goes first, so a late signal from the former
// holder cannot trigger onSettled() here. A changed account also drops the flags, which takes
// status() back to "loading". The closing direct call covers a holder that had already settled
// before the connection was made and would send no signal for it.
void AudiobookBookListWatch::attach(std::shared_ptr<TracksAsyncValue<QList<AudiobookSummary>>> holder) {
    QObject::disconnect(_connection);
    _holder = std::move(holder);
    // The list shown while a reload runs is only ever the same account's.
    const QString account = ProviderContainer::instance().read(audiobookSessionKeyProvider)->account();
    if (account != _account) {
        _account = account;
        _hasResult = false;
        _failed = false;
        _books.clear();
    }
    if (_holder) _connection = connect(_holder.get(), &TracksAsyncNotifier::changed, this, &AudiobookBookListWatch::onSettled);
    onSettled();
}

// Takes over a result only once the holder has stopped loading. A failure empties the list, so
// after a failed reload the earlier books are no longer offered; a settled holder without a value
// counts as an empty list.
void AudiobookBookListWatch::onSettled() {
    if (!_holder || _holder->isLoading()) return;  // the last result stays on show
    _hasResult = true;
    _failed = _holder->hasError();
    _books = _failed ? QList<AudiobookSummary>() : _holder->value().value_or(QList<AudiobookSummary>());
    Q_EMIT changed();
}

// _hasResult is tested first, because _failed means nothing until a result has settled.
QString AudiobookBookListWatch::status() const {
    if (!_hasResult) return QStringLiteral("loading");
    return _failed ? QStringLiteral("error") : QStringLiteral("data");
}

// Leaves the books and flags alone; they change only when attach() or onSettled() handles what the
// provider delivers next.
void AudiobookBookListWatch::reload() { ProviderContainer::instance().invalidate(audiobookBooksProvider); }

// ---- shared page state ----

AudiobookLibraryPageBase::AudiobookLibraryPageBase(QObject *parent)
    : QObject(parent), _watch(new AudiobookBookListWatch(this)) {
    connect(_watch, &AudiobookBookListWatch::changed, this, &AudiobookLibraryPageBase::booksChanged);
    auto &container = ProviderContainer::instance();
    // The current setting is read once here, and the listener below follows later changes. In both
    // places a missing value leaves auto-hide off.
    if (auto value = container.read(autoHideLibraryChromeProvider)) _autoHideEnabled = *value;
    _autoHide = container.listen<bool>(autoHideLibraryChromeProvider, [this](const std::shared_ptr<bool> &value) {
        _autoHideEnabled = value && *value;
        Q_EMIT chromeChanged();
    });
    // The rename permission follows the sign-in.
    if (auto auth = container.read(authControllerProvider))
        _auth = connect(auth.get(), &AuthController::stateChanged, this, &AudiobookLibraryPageBase::booksChanged);
}

// Cut by hand because the members are destroyed before QObject drops its connections: a sign-in
// change must not reach a half-destroyed page.
AudiobookLibraryPageBase::~AudiobookLibraryPageBase() { QObject::disconnect(_auth); }

QString AudiobookLibraryPageBase::sortKey() const {
    switch (_sort) {
    case Rules::BookSort::title: return QStringLiteral("title");
    case Rules::BookSort::author: return QStringLiteral("author");
    case Rules::BookSort::chapters: return QStringLiteral("chapters");
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new sort has no key.
    return QStringLiteral("title");
}

QString AudiobookLibraryPageBase::sortDirection() const {
    return _direction == Rules::SortDirection::descending ? QStringLiteral("descending") : QStringLiteral("ascending");
}

// Unknown names fall back to title and ascending. Both signals are needed: viewChanged updates the
// sort properties, while booksChanged makes the pages read their rows again in the new order.
void AudiobookLibraryPageBase::setSort(const QString &key, const QString &direction) {
    _sort = key == QLatin1String("author")     ? Rules::BookSort::author
            : key == QLatin1String("chapters") ? Rules::BookSort::chapters
                                               : Rules::BookSort::title;
    _direction = direction == QLatin1String("descending") ? Rules::SortDirection::descending
                                                          : Rules::SortDirection::ascending;
    Q_EMIT viewChanged();
    Q_EMIT booksChanged();
}

// An unknown name or the view already in use changes nothing and sends no signal.
void AudiobookLibraryPageBase::setViewStyle(const QString &name) {
    const auto view = Rules::bookViewFromName(name);
    if (!view || *view == _view) return;
    _view = *view;
    Q_EMIT viewChanged();
}

void AudiobookLibraryPageBase::handleScroll(double offset, double delta, bool fromDrag) {
    if (_chrome.handle(_autoHideEnabled, true, offset, fromDrag, delta)) Q_EMIT chromeChanged();
}

int AudiobookLibraryPageBase::gridColumns(double width) const { return Rules::shelfColumns(width); }

int AudiobookLibraryPageBase::folderGridColumns(double width) const { return Rules::folderColumns(width); }

double AudiobookLibraryPageBase::gridCellHeight(double width, int columns) const {
    return Rules::gridCellHeight(width, columns);
}

// An empty id is refused, since it would push a route that names no book.
void AudiobookLibraryPageBase::openBook(const QString &bookId) {
    if (bookId.isEmpty()) return;
    if (auto router = ProviderContainer::instance().read(routerProvider))
        router->push(QStringLiteral("/audiobooks/books/") + AppRouter::encodeComponent(bookId));
}

bool AudiobookLibraryPageBase::renameAllowed(const AudiobookSummary &summary) const {
    return Rules::canRenameAudiobook(currentSession(), summary);
}

// Looks the book up in the whole list, not in the filtered rows, so the answer does not depend on
// the query or folder. An id that is not in the list may not be renamed.
bool AudiobookLibraryPageBase::canRename(const QString &bookId) const {
    for (const AudiobookSummary &summary : allBooks())
        if (summary.book.id == bookId) return renameAllowed(summary);
    return false;
}

QString AudiobookLibraryPageBase::bookTitle(const QString &bookId) const {
    for (const AudiobookSummary &summary : allBooks())
        if (summary.book.id == bookId) return summary.book.title;
    return {};
}

// Builds the one map used by the grid, detail and list styles, so a change of view needs no new
// rows. With series A and B, detailChapterLine is the chapter text followed by " · A · B".
// canRename is fixed when the row is built, which is why the base class also emits booksChanged
// when the sign-in changes.
QVariantMap AudiobookLibraryPageBase::bookRow(const AudiobookSummary &summary) const {
    const Audiobook &book = summary.book;
    const QString chapters =
        catalogText("audiobookScreens.chapterCount", {{QStringLiteral("count"), book.chapterCount}});
    QStringList seriesTitles;
    for (const AudiobookSeries &series : summary.series) seriesTitles.append(series.title);
    const QString trimmedLine = Rules::authorNarrator(book);
    return {{QStringLiteral("id"), book.id},
            {QStringLiteral("title"), book.title},
            // Grid: a space keeps the line's height when there is no name.
            {QStringLiteral("gridLine"), trimmedLine.isEmpty() ? QStringLiteral(" ") : trimmedLine},
            {QStringLiteral("detailLine"),
             trimmedLine.isEmpty() ? catalogText("audiobookScreens.unknownAuthor") : trimmedLine},
            {QStringLiteral("listLine"), Rules::authorNarrator(book, true)},
            {QStringLiteral("chapterText"), chapters},
            {QStringLiteral("detailChapterLine"),
             seriesTitles.isEmpty() ? chapters
                                    : chapters + QStringLiteral(" · ") + seriesTitles.join(QStringLiteral(" · "))},
            {QStringLiteral("coverUrl"), Rules::coverUrl(Rules::currentBaseUrl(), book)},
            {QStringLiteral("coverKey"), Rules::coverKey(book)},
            {QStringLiteral("canRename"), renameAllowed(summary)}};
}

// ---- shelf ----

AudiobookShelfPageModel::AudiobookShelfPageModel(QObject *parent) : AudiobookLibraryPageBase(parent) {
    // Both the data and the filter feed the rows, so either signal has to refresh the books and
    // their count.
    connect(this, &AudiobookLibraryPageBase::booksChanged, this, &AudiobookShelfPageModel::rowsChanged);
    connect(this, &AudiobookShelfPageModel::filterChanged, this, &AudiobookShelfPageModel::rowsChanged);
    restoreView();
}

// Passing this as the timer's context drops the call when the page is deleted first. Exceptions
// are caught inside the callback so that none escapes into the event loop, and the view then stays
// as it was.
void AudiobookShelfPageModel::restoreView() {
    // Read after the page is up; a page already gone reads nothing.
    QTimer::singleShot(0, this, [this]() {
        try {
            auto store = ProviderContainer::instance().read(preferenceStoreProvider);
            const auto stored = store ? store->value(viewStyleKey) : std::nullopt;
            const auto name = stored ? stored->toString() : std::nullopt;
            const auto view = name ? Rules::bookViewFromName(*name) : std::nullopt;
            // Sets the field directly instead of calling setViewStyle(), whose override would
            // write the value just read back to the store.
            if (view && *view != _view) {
                _view = *view;
                Q_EMIT viewChanged();
            }
        } catch (...) {
            // The grid stays.
        }
    });
}

// Checks the name itself because the base method returns nothing to tell a rejected name from an
// accepted one. Only known names are stored, even when the view is already the current one.
void AudiobookShelfPageModel::setViewStyle(const QString &name) {
    const auto view = Rules::bookViewFromName(name);
    if (!view) return;
    AudiobookLibraryPageBase::setViewStyle(name);
    storeLibraryViewSetting(viewStyleKey, PreferenceValue(name));
}

QVariantList AudiobookShelfPageModel::libraryItems() const {
    QVariantList items;
    for (const Rules::LibraryEntry &entry : Rules::libraries(allBooks()))
        items.append(QVariantMap{{QStringLiteral("id"), entry.id}, {QStringLiteral("name"), entry.name}});
    return items;
}

// Entry 0 stands for all libraries, so positions are shifted by one: a library found at i = 2
// gives 3. A chosen library that is missing gives -1, which keeps it apart from "all"; the filter
// itself stays set.
int AudiobookShelfPageModel::libraryIndex() const {
    if (!_libraryId) return 0;
    const QList<Rules::LibraryEntry> entries = Rules::libraries(allBooks());
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).id == *_libraryId) return i + 1;
    return -1;  // the library is gone from the list
}

// Undoes the shift of libraryIndex(): 3 picks entries.at(2). Zero, negative and too large indexes
// all clear the filter. The id is kept rather than the index, so the choice survives a reload that
// reorders the libraries.
void AudiobookShelfPageModel::selectLibrary(int index) {
    const QList<Rules::LibraryEntry> entries = Rules::libraries(allBooks());
    if (index <= 0 || index > entries.size())
        _libraryId.reset();
    else
        _libraryId = entries.at(index - 1).id;
    Q_EMIT filterChanged();
}

void AudiobookShelfPageModel::setQuery(const QString &query) {
    if (query == _query) return;
    _query = query;
    Q_EMIT filterChanged();
}

// Filters and sorts anew at each call; bookRows() and bookCount() both go through here and so
// agree.
QList<AudiobookSummary> AudiobookShelfPageModel::shownBooks() const {
    return Rules::shelfBooks(allBooks(), _libraryId, _query, _sort, _direction);
}

QVariantList AudiobookShelfPageModel::bookRows() const {
    QVariantList rows;
    for (const AudiobookSummary &summary : shownBooks()) rows.append(bookRow(summary));
    return rows;
}

// ---- folders ----

AudiobookFoldersPageModel::AudiobookFoldersPageModel(QObject *parent) : AudiobookLibraryPageBase(parent) {
    connect(this, &AudiobookLibraryPageBase::booksChanged, this, &AudiobookFoldersPageModel::placeChanged);
    FoldersBackRequests &back = FoldersBackRequests::instance();
    // The request is ignored in music mode. The explicit this-> is needed because the local
    // reference named back hides the method.
    connect(&back, &FoldersBackRequests::requestsChanged, this, [this]() {
        if (audiobookMode()) this->back();
    });
    connect(this, &AudiobookFoldersPageModel::placeChanged, this, &AudiobookFoldersPageModel::publishCanHandleBack);
    // The pages live on across mode switches: back in audiobook mode, the
    // claim is this page's again (the music folder page held it meanwhile).
    _modeSubscription = ProviderContainer::instance().listen<PlayerMode>(
        effectivePlayerModeProvider, [this](const std::shared_ptr<PlayerMode> &) { publishCanHandleBack(); }, false);
    // Publishes the starting state, as no place change has happened yet.
    publishCanHandleBack();
}

// Gives up the claim only in audiobook mode; in music mode it would take away the one held by the
// music folder page.
AudiobookFoldersPageModel::~AudiobookFoldersPageModel() {
    if (audiobookMode()) FoldersBackRequests::instance().setCanHandleBack(false);
}

// A mode that cannot be read counts as not audiobook mode, so the claim is then left alone.
bool AudiobookFoldersPageModel::audiobookMode() const {
    auto mode = ProviderContainer::instance().read(effectivePlayerModeProvider);
    return mode && *mode == PlayerMode::audiobook;
}

void AudiobookFoldersPageModel::publishCanHandleBack() {
    // In music mode the notifier belongs to the music folder page.
    if (!audiobookMode()) return;
    FoldersBackRequests &back = FoldersBackRequests::instance();
    // A chosen library is enough to decide, because _path is only ever filled while a library is
    // chosen. The comparison skips writes that would change nothing.
    if (back.canHandleBack() != librarySelected()) back.setCanHandleBack(librarySelected());
}

// Empty both when no library is chosen and when the chosen one is not in the present list, for
// instance before the first result.
QList<AudiobookSummary> AudiobookFoldersPageModel::libraryBooks() const {
    if (!_libraryId) return {};
    for (const Rules::LibraryEntry &entry : Rules::libraries(allBooks()))
        if (entry.id == *_libraryId) return entry.books;
    return {};
}

// Keeps a heading for a library that is chosen but not in the list by falling back to a general
// name.
QString AudiobookFoldersPageModel::libraryName() const {
    if (!_libraryId) return {};
    for (const Rules::LibraryEntry &entry : Rules::libraries(allBooks()))
        if (entry.id == *_libraryId) return entry.name;
    return catalogText("audiobookScreens.audiobookLibrary");
}

QVariantList AudiobookFoldersPageModel::libraryRows() const {
    QList<Rules::LibraryEntry> entries = Rules::libraries(allBooks());
    // Sorts a local copy, and libraries of equal name keep their order. The comparison goes by
    // character code, so "Z" comes before "a".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Rules::LibraryEntry &a, const Rules::LibraryEntry &b) { return a.name < b.name; });
    QVariantList rows;
    for (const Rules::LibraryEntry &entry : entries) {
        const auto cover = Rules::representativeCover(entry.books, {});
        rows.append(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("countText"),
             catalogText("audiobookScreens.bookCount", {{QStringLiteral("count"), entry.books.size()}})},
            {QStringLiteral("coverUrl"), cover ? Rules::coverUrl(Rules::currentBaseUrl(), cover->book) : QString()},
            {QStringLiteral("coverKey"), cover ? Rules::coverKey(cover->book) : QString()}});
    }
    return rows;
}

// Only the books follow the chosen sort; the folders keep the order in which folderLevel() returns
// them.
AudiobookScreenRules::FolderLevel AudiobookFoldersPageModel::level() const {
    Rules::FolderLevel level = Rules::folderLevel(libraryBooks(), _path);
    Rules::sortBooks(level.books, _sort, _direction);
    return level;
}

// The cover is looked up one level deeper than the current place: at path A, folder B asks for A,
// B. Looping over the folders member of the temporary level keeps the whole level alive for the
// loop.
QVariantList AudiobookFoldersPageModel::folderRows() const {
    QVariantList rows;
    if (!_libraryId) return rows;
    const QList<AudiobookSummary> books = libraryBooks();
    for (const QString &name : level().folders) {
        const auto cover = Rules::representativeCover(books, _path + QStringList{name});
        rows.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("coverUrl"), cover ? Rules::coverUrl(Rules::currentBaseUrl(), cover->book) : QString()},
                                {QStringLiteral("coverKey"), cover ? Rules::coverKey(cover->book) : QString()}});
    }
    return rows;
}

QVariantList AudiobookFoldersPageModel::bookRows() const {
    QVariantList rows;
    if (!_libraryId) return rows;
    for (const AudiobookSummary &summary : level().books) rows.append(bookRow(summary));
    return rows;
}

// Computes the level once and counts both parts of it, so the two numbers come from the same
// state.
int AudiobookFoldersPageModel::entryCount() const {
    const Rules::FolderLevel l = level();
    return int(l.folders.size() + l.books.size());
}

// The old path is cleared because its folder names belong to the former library. The id is not
// checked against the list; an unknown one simply yields no books.
void AudiobookFoldersPageModel::selectLibrary(const QString &libraryId) {
    _libraryId = libraryId;
    _path.clear();
    Q_EMIT placeChanged();
}

void AudiobookFoldersPageModel::leaveLibrary() {
    _libraryId.reset();
    _path.clear();
    Q_EMIT placeChanged();
}

// Stays in the library and only empties the path; leaveLibrary() is the step that returns to the
// list of libraries.
void AudiobookFoldersPageModel::goToRoot() {
    if (_path.isEmpty()) return;
    _path.clear();
    Q_EMIT placeChanged();
}

void AudiobookFoldersPageModel::goToSegment(int index) {
    // The last segment is the current place, so choosing it does nothing. With path A, B, C, index
    // 0 leaves A, index 1 leaves A, B, and index 2 is ignored.
    if (index < 0 || index >= _path.size() - 1) return;
    _path = _path.mid(0, index + 1);
    Q_EMIT placeChanged();
}

// Folders exist only inside a library; this guard keeps the path empty while none is chosen.
void AudiobookFoldersPageModel::openFolder(const QString &name) {
    if (!_libraryId) return;
    _path.append(name);
    Q_EMIT placeChanged();
}

// Undoes one step at a time, folders before the library. From path A, B the calls lead to A, to
// the library's root and to the list of libraries, each returning false; the next call returns
// true and changes nothing.
bool AudiobookFoldersPageModel::back() {
    if (!_path.isEmpty()) {
        _path.removeLast();
        Q_EMIT placeChanged();
        return false;
    }
    if (_libraryId) {
        leaveLibrary();
        return false;
    }
    return true;
}

// ---- rename dialog ----

AudiobookRenameDialogModel::AudiobookRenameDialogModel(QObject *parent) : QObject(parent) {}

void AudiobookRenameDialogModel::setBookId(const QString &id) {
    if (id == _bookId) return;
    _bookId = id;
    Q_EMIT changed();
}

// A new title also replaces whatever was typed, so set it before the user starts editing.
void AudiobookRenameDialogModel::setCurrentTitle(const QString &title) {
    if (title == _currentTitle) return;
    _currentTitle = title;
    _text = title;
    Q_EMIT changed();
}

void AudiobookRenameDialogModel::setText(const QString &text) {
    // The limit counts UTF-16 units, as QString does, so a character outside the basic plane uses
    // two of the 200.
    const QString capped = text.left(maxLength);
    if (capped == _text) return;
    _text = capped;
    Q_EMIT changed();
}

bool AudiobookRenameDialogModel::canSubmit() const { return Rules::renameCanSubmit(_text, _currentTitle, _saving); }

// The saving flag is raised before the request starts, so canSubmit() already takes it into
// account when changed() is handled. The title is sent without surrounding spaces, while the text
// field keeps them.
void AudiobookRenameDialogModel::submit() {
    if (!canSubmit()) return;
    _saving = true;
    Q_EMIT changed();
    _submit(this, _bookId, _text.trimmed());
}

// Static, with its arguments held by value, because the dialog may be deleted while the request is
// suspended. After the await, members are reached only through self, once it has been tested.
QCoro::Task<void> AudiobookRenameDialogModel::_submit(QPointer<AudiobookRenameDialogModel> self, QString bookId,
                                                      QString title) {
    auto &container = ProviderContainer::instance();
    auto api = container.read(audiobookApiProvider);
    std::exception_ptr failure;
    try {
        // Thrown so that a missing API takes the same path as a failed request and frees the
        // dialog again.
        if (!api) throw std::runtime_error("no audiobook API");
        auto update = api->updateBook(bookId, title);
        co_await std::move(update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The lists are refreshed even when the dialog has gone meanwhile.
        ProviderContainer &now = ProviderContainer::instance();
        now.invalidate(audiobookBooksProvider);
        // The book's own page has a separate provider, so refreshing the list alone would leave
        // the old title there.
        now.invalidate(audiobookDetailProvider(bookId));
        if (self) Q_EMIT self->saved();
        co_return;
    }
    if (!self) co_return;
    // Only a failure lowers the flag. It happens before the signals, so their handlers already see
    // a dialog that is no longer saving, and the typed text is kept for another try.
    self->_saving = false;
    Q_EMIT self->changed();
    Q_EMIT self->failed(
        catalogText("audiobookScreens.renameFailed", {{QStringLiteral("error"), Rules::failureText(failure)}}));
}

}  // namespace moravine
