/*
 * Feeds the page of one book from a shared detail provider and starts the player from it. Setting
 * the book id attaches to that book's holder, whose changes go through onSettled into _shown and
 * _failed; the text, cover and chapter properties are worked out from _shown on each read, and one
 * changed signal refreshes them all. Paging keeps only the wanted page and the page size, and
 * leaves the arithmetic to the screen rules. Playing a chapter or resuming hands a copy of the
 * detail to the player, so a later reload cannot alter what was started.
 */
#include "features/audiobooks/presentation/audiobook_book_page_model.h"

#include "core/diagnostics/diag_log.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/application/audiobook_library_providers.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_launch.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

namespace moravine {

namespace {
using Rules = AudiobookScreenRules;
}  // namespace

AudiobookBookPageModel::AudiobookBookPageModel(QObject *parent) : QObject(parent) {}

AudiobookBookPageModel::~AudiobookBookPageModel() = default;

// The old book's state is cleared before bookIdChanged goes out, so a handler of that signal
// cannot read the former title or chapters under the new id. Setting the same id again keeps the
// page and the data.
void AudiobookBookPageModel::setBookId(const QString &id) {
    if (id == _bookId) return;
    _bookId = id;
    _pageIndex = 0;
    _shown.reset();
    _failed = false;
    Q_EMIT bookIdChanged();
    attach();
}

void AudiobookBookPageModel::attach() {
    // The earlier holder may live on, as it is shared. Without this its changes would still reach
    // onSettled, and attaching twice to one holder would run it twice per change.
    QObject::disconnect(_connection);
    _holder = ProviderContainer::instance().read(audiobookDetailProvider(_bookId));
    if (_holder) _connection = connect(_holder.get(), &TracksAsyncNotifier::changed, this, &AudiobookBookPageModel::onSettled);
    // The holder may already have its value, in which case no signal is due; this call picks up
    // the present state and emits changed in any case.
    onSettled();
}

void AudiobookBookPageModel::onSettled() {
    if (_holder && _holder->status() == TracksAsyncNotifier::Status::data) {
        _shown = _holder->value();
        _failed = false;
    } else if (_holder && _holder->status() == TracksAsyncNotifier::Status::error) {
        // An error removes a value shown before it, so the page turns to "error" and the chapter
        // count to 0.
        _shown.reset();
        _failed = true;
    } else {
        // Loading: an earlier value stays on show; the reload button gives
        // way to the progress ring.
        _failed = false;
    }
    Q_EMIT changed();
}

// Invalidates first and attaches after, so that the provider is read anew instead of staying with
// the old holder. _pageIndex is kept.
void AudiobookBookPageModel::retry() {
    if (_bookId.isEmpty()) return;
    ProviderContainer::instance().invalidate(audiobookDetailProvider(_bookId));
    attach();
}

QString AudiobookBookPageModel::status() const {
    // A value on show takes precedence, so a reload over existing data still reports "data".
    if (_shown) return QStringLiteral("data");
    return _failed ? QStringLiteral("error") : QStringLiteral("loading");
}

QString AudiobookBookPageModel::title() const { return _shown ? _shown->book.title : QString(); }

QString AudiobookBookPageModel::authorLine() const {
    return _shown ? Rules::authorNarrator(_shown->book, true) : QString();
}

QString AudiobookBookPageModel::description() const { return _shown ? _shown->book.description : QString(); }

QString AudiobookBookPageModel::coverUrl() const {
    return _shown ? Rules::coverUrl(Rules::currentBaseUrl(), _shown->book) : QString();
}

QString AudiobookBookPageModel::coverKey() const { return _shown ? Rules::coverKey(_shown->book) : QString(); }

int AudiobookBookPageModel::chapterCount() const { return _shown ? int(_shown->chapters.size()) : 0; }

// _pageIndex is only the wanted page; this, pages and pageChapters pass the same three inputs to
// chapterPage and so agree with each other.
int AudiobookBookPageModel::pageIndex() const { return Rules::chapterPage(chapterCount(), _pageIndex, _pageSize).pageIndex; }

int AudiobookBookPageModel::pages() const { return Rules::chapterPage(chapterCount(), _pageIndex, _pageSize).pages; }

QVariantList AudiobookBookPageModel::pageChapters() const {
    QVariantList rows;
    if (!_shown) return rows;
    const Rules::ChapterPage page = Rules::chapterPage(chapterCount(), _pageIndex, _pageSize);
    const AppLocalizations &l10n = AppLocalizations::of();
    for (int i = page.first; i < page.end; ++i) {
        const AudiobookChapter &chapter = _shown->chapters.at(i);
        // "index" counts through the whole book, not the page, and is what playChapter expects;
        // the row with index 50 shows number 51. Any kind other than "extra" is labelled as a main
        // chapter.
        rows.append(QVariantMap{{QStringLiteral("index"), i},
                                {QStringLiteral("number"), i + 1},
                                {QStringLiteral("title"), chapter.title},
                                {QStringLiteral("kind"), chapter.chapterKind == QLatin1String("extra")
                                                             ? l10n.text(QStringLiteral("audiobookScreens.kindExtra"))
                                                             : l10n.text(QStringLiteral("audiobookScreens.kindMain"))}});
    }
    return rows;
}

void AudiobookBookPageModel::setPageSize(int size) {
    _pageSize = (size == 20 || size == 50 || size == 100) ? size : 50;
    // The same page index would point at other chapters under a new size.
    _pageIndex = 0;
    Q_EMIT changed();
}

void AudiobookBookPageModel::previousPage() {
    if (!canPreviousPage()) return;
    // Steps from the page in effect, not from the stored wish, which may differ from it.
    _pageIndex = pageIndex() - 1;
    Q_EMIT changed();
}

void AudiobookBookPageModel::nextPage() {
    if (!canNextPage()) return;
    _pageIndex = pageIndex() + 1;
    Q_EMIT changed();
}

void AudiobookBookPageModel::playChapter(int index) {
    // The index comes from QML, and the detail may have gone since the row was drawn.
    if (!_shown || index < 0 || index >= _shown->chapters.size()) return;
    // From the chapter's start: the player applies the intro skip in force.
    const auto player = ProviderContainer::instance().read(audiobookPlayerProvider);
    if (!player) return;
    launchAudiobookPlayer(this, _view, [player, detail = *_shown, index]() {
        return player->open(detail, index, std::nullopt, true);
    });
}

void AudiobookBookPageModel::resume() {
    if (!_shown || _shown->chapters.isEmpty()) return;
    // Not awaited: the coroutine runs on by itself and handles a failed fetch inside.
    _resume(this, *_shown);
}

// Static, with the detail taken by value, so that nothing it uses after the wait depends on the
// page still existing. The book played is the one on show when resume was called.
QCoro::Task<void> AudiobookBookPageModel::_resume(QPointer<AudiobookBookPageModel> self, AudiobookDetail detail) {
    std::optional<AudiobookProgress> progress;
    const auto api = ProviderContainer::instance().read(audiobookApiProvider);
    if (!api) co_return;
    try {
        auto fetch = api->progress(detail.book.id);
        progress = co_await std::move(fetch);
    } catch (...) {
        // Without the server's answer nothing opens.
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("progress_fetch_failed"),
                      {{QStringLiteral("book_id"), detail.book.id}}, DiagError(std::current_exception()));
        co_return;
    }
    // The page may have been destroyed during the fetch; without it there is no view to launch
    // from.
    if (!self) co_return;
    int index = 0;
    std::optional<qint64> position;
    if (progress) {
        for (int i = 0; i < detail.chapters.size(); ++i) {
            // The first chapter on the saved track is taken. The position passed on is absolute
            // inside that track, not counted from the chapter's start.
            if (detail.chapters.at(i).trackId == progress->currentTrackId) {
                index = i;
                break;
            }
        }
        position = progress->positionMs;
    }
    // No progress: the first chapter from its start, after its intro skip.
    const auto player = ProviderContainer::instance().read(audiobookPlayerProvider);
    if (!player) co_return;
    launchAudiobookPlayer(self.data(), self->_view, [player, detail = std::move(detail), index, position]() {
        return player->open(detail, index, position, true);
    });
}

}  // namespace moravine
