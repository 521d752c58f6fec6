/*
 * Turns player state and provider values into the strings, numbers and maps that four QML models
 * expose, and turns user actions into player, API and route calls. The bar model reads the player
 * controller directly, while the three page models keep a shown copy of each provider value, which
 * followShown fills before it emits the change signal that makes QML read the getters again. Lists
 * are built anew at each read from that copy. Work that has to wait runs in static coroutines that
 * take a guarded pointer to the model and their arguments by value, so they can finish after the
 * page has gone and message it only if it still exists.
 */
#include "features/audiobooks/presentation/audiobook_page_models.h"

#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_display.h"
#include "features/audiobooks/presentation/audiobook_launch.h"
#include "features/auth/application/auth_controller.h"
#include "features/audiobooks/application/output_summaries.h"
#include "features/audiobooks/application/airplay_summary.h"
#include "features/reports/domain/listening_report.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

const QString kAudiobookPageModelsModule = QStringLiteral("audiobooks");

// Looked up at each call, so a changed server address is used by the next cover URL that is built.
// The default covers both cases of a missing address: no configuration at all, and one whose base
// URL is empty.
QString baseUrl() {
    const auto config = ProviderContainer::instance().read(serverConfigControllerProvider)->current();
    return config && !config->baseUrl.isEmpty() ? config->baseUrl : resolveDefaultServerUrl();
}

QString audiobookPageModelsErrorTextOf(std::exception_ptr failure) { return FailureText::of(failure); }

// Swallows the failure of a player call made from a view.
QCoro::Task<void> ignoring(QCoro::Task<void> task) {
    try {
        // The task is a by-value parameter, so this coroutine's frame owns it until it ends, and
        // callers may drop the task they get back. Awaiting inside the try matters: a failure of
        // the player call is rethrown here and reaches the log instead of vanishing with the
        // dropped task.
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(kAudiobookPageModelsModule, QStringLiteral("player_call_failed"), {}, DiagError(std::current_exception()));
    }
}

// What a page shows of a provider value: the new value, or the previous
// content (or error) while a refresh of the same account runs; another
// account's content is never kept.
template <typename T>
void adopt(const AudiobookAsyncValue<T> &holder, std::optional<T> &shown, bool &shownError, QString &shownAccount) {
    // Must come before the status checks. If account A's list is shown and a loading value for
    // account B arrives, the list is cleared and the page goes back to loading; if B's value
    // already has data, the branch below fills it in at once.
    if (holder.account != shownAccount) {
        shown.reset();
        shownError = false;
        shownAccount = holder.account;
    }
    // A value that is neither data nor an error falls through both branches, which is what keeps
    // the old content on screen during a refresh.
    if (holder.status() == TracksAsyncNotifier::Status::data) {
        shown = *holder.value();
        shownError = false;
    } else if (holder.hasError()) {
        // A failed refresh drops the content shown so far. audiobookPageModelsStatusOf tests the
        // content first, so anything left here would hide the error.
        shown.reset();
        shownError = true;
    }
}

// Follows `provider` for `model`: each value is kept in `holder` and adopted
// into what the page shows, then `changed` tells the view.
template <typename Model, typename Value, typename T, typename P>
ProviderSubscription followShown(Model *model, const P &provider, std::shared_ptr<Value> Model::*holder,
                                 std::optional<T> Model::*shown, bool Model::*shownError, QString Model::*shownAccount,
                                 void (Model::*changed)()) {
    // The listener captures this guard and the member pointers by value, never the raw model, so a
    // call that comes after the model's destruction does nothing.
    QPointer<Model> self(model);
    return ProviderContainer::instance().listen<Value>(
        provider,
        [=](const std::shared_ptr<Value> &value) {
            // A null value is ignored as a whole: the holder, the shown content and the view stay
            // as they were.
            if (!self || !value) return;
            Model &m = *self;
            // Holder and shown fields are all updated before the signal, because QML reads the
            // getters while the signal is being handled and would otherwise see the previous
            // state.
            m.*holder = value;
            adopt(*value, m.*shown, m.*shownError, m.*shownAccount);
            Q_EMIT(m.*changed)();
        },
        true);
}

// Content wins over an error, and an error over loading. With neither flag set, as before the
// first value arrives, the result is "loading".
QString audiobookPageModelsStatusOf(bool shown, bool error) {
    return shown ? QStringLiteral("data") : error ? QStringLiteral("error") : QStringLiteral("loading");
}

std::shared_ptr<AudiobookPlayerController> audiobookPlayer() {
    return ProviderContainer::instance().read(audiobookPlayerProvider);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bar

AudiobookBarModel::AudiobookBarModel(QObject *parent) : QObject(parent), _player(audiobookPlayer()) {
    // The model keeps no copy of the state. The player's signal is passed straight on, and since
    // each property except view names stateChanged as its notifier, one change in the player makes
    // QML evaluate them all again.
    connect(_player.get(), &AudiobookPlayerController::stateChanged, this, &AudiobookBarModel::stateChanged);
}

// Handed out by reference and not as a snapshot, so code that goes on to wait must first copy what
// it needs, as addBookmark does.
const AudiobookPlaybackState &AudiobookBarModel::state() const { return _player->state(); }

bool AudiobookBarModel::hasChapter() const { return state().chapter() != nullptr; }
// Depends on the book detail and not on the chapter, so the title, like the cover below, can show
// while there is no current chapter.
QString AudiobookBarModel::bookTitle() const { return state().detail ? state().detail->book.title : QString(); }
QString AudiobookBarModel::chapterTitle() const {
    const AudiobookChapter *chapter = state().chapter();
    return chapter ? chapter->title : QString();
}
double AudiobookBarModel::durationMs() const { return double(state().chapterDurationMs()); }
// The player counts its position from the start of the book's media, the bar from the start of the
// chapter. At 750000 ms, in a chapter that starts at 600000 and lasts 300000, the result is
// 150000, and progress() makes 0.5 of it.
double AudiobookBarModel::positionMs() const {
    const qint64 d = state().chapterDurationMs();
    const AudiobookPlaybackState &s = state();
    // Relies on a chapter being present only together with a detail, since the detail is
    // dereferenced without a check of its own.
    const qint64 raw = s.chapter() ? s.absolutePositionMs - s.detail->mediaStartMsAt(s.chapterIndex) : 0;
    // Keeps the position inside the chapter when the player reports one before its start or past
    // its end. The upper bound is raised to at least 0 because std::clamp is undefined when the
    // upper bound is below the lower one.
    return double(std::clamp<qint64>(raw, 0, std::max<qint64>(d, 0)));
}
double AudiobookBarModel::progress() const {
    const double d = durationMs();
    // A chapter of unknown or zero length gives 0, which avoids a division by zero and a NaN
    // reaching the progress line.
    return d > 0 ? std::clamp(positionMs() / d, 0.0, 1.0) : 0.0;
}
QString AudiobookBarModel::coverUrl() const {
    return state().detail ? audiobookCoverUrl(baseUrl(), state().detail->book.id) : QString();
}
QString AudiobookBarModel::coverKey() const {
    return state().detail ? audiobookCoverKey(state().detail->book) : QString();
}

qint64 AudiobookBarModel::seekTarget(qint64 durationMs, double fraction) {
    // The finite check comes first because std::clamp lets NaN through. Infinity also ends up at 0
    // and not at the end of the chapter, while a finite 1.7 is clamped to 1.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Rounds to the nearest millisecond: 240000 ms at 0.25 gives 60000. A negative duration counts
    // as 0, so the result lies between 0 and the duration.
    return std::llround(double(std::max<qint64>(0, durationMs)) * f);
}

// Like the other player calls here, this returns without waiting for the player. The outcome is
// seen through stateChanged, and a thrown failure goes only to the log.
void AudiobookBarModel::togglePlayback() { ignoring(_player->togglePlayback()); }
void AudiobookBarModel::previous() { ignoring(_player->previous()); }
void AudiobookBarModel::next() { ignoring(_player->next()); }
void AudiobookBarModel::skip(int seconds) { ignoring(_player->seekBy(std::chrono::seconds(seconds))); }
void AudiobookBarModel::seekFraction(double fraction) {
    // Without a chapter there is no length to take a fraction of, so the tap is dropped.
    if (!hasChapter()) return;
    // The target counts from the start of the chapter and not from the start of the book, unlike
    // absolutePositionMs.
    ignoring(_player->seek(std::chrono::milliseconds(seekTarget(state().chapterDurationMs(), fraction))));
}
void AudiobookBarModel::setVolume(double volume) { ignoring(_player->setVolume(volume)); }
void AudiobookBarModel::openPlayer() { ProviderContainer::instance().read(routerProvider)->push(kAudiobookPlayerRoute); }

void AudiobookBarModel::addBookmark() {
    const AudiobookChapter *chapter = state().chapter();
    if (!chapter) return;
    // Book, track and position are read now and passed by value, so the bookmark marks the moment
    // of the tap even if playback moves on or changes chapter while the request runs. The position
    // is the absolute one, not the chapter position the bar shows.
    runBookmark(QPointer<AudiobookBarModel>(this), _player, state().detail->book.id, chapter->trackId,
                state().absolutePositionMs);
}

QCoro::Task<void> AudiobookBarModel::runBookmark(QPointer<AudiobookBarModel> self,
                                                 [[maybe_unused]] std::shared_ptr<AudiobookPlayerController> player, QString bookId,
                                                 QString trackId, qint64 positionMs) {
    ProviderContainer &container = ProviderContainer::instance();
    try {
        auto creating = container.read(audiobookApiProvider)->createBookmark(bookId, trackId, positionMs);
        co_await std::move(creating);
    } catch (...) {
        // Left to the general error reporting: the lists stay as they are.
        DiagLog::warn(kAudiobookPageModelsModule, QStringLiteral("bookmark_create_failed"), {{QStringLiteral("book_id"), bookId}},
                      DiagError(std::current_exception()));
        co_return;
    }
    // Done only after the request has succeeded, so the reload can include the new bookmark. It
    // does not depend on the bar still existing, because other views may follow this book's list.
    ProviderContainer::instance().invalidate(audiobookBookmarksProvider(bookId));
    if (self) Q_EMIT self->messageRequested(AppLocalizations::of().text(QStringLiteral("audiobookPages.bookmarkAdded")));
}

// ---------------------------------------------------------------------------
// Continue page

AudiobookContinuePageModel::AudiobookContinuePageModel(QObject *parent) : QObject(parent) { follow(); }

// The two lists are followed separately, each with its own content, error flag and account. One
// can fail or reload without changing the status of the other.
void AudiobookContinuePageModel::follow() {
    using M = AudiobookContinuePageModel;
    _continueSubscription = followShown(this, audiobookContinueProvider, &M::_continue, &M::_shownItems,
                                        &M::_shownContinueError, &M::_shownContinueAccount, &M::continueChanged);
    _bookmarksSubscription = followShown(this, audiobookUserBookmarksProvider, &M::_bookmarks, &M::_shownBookmarks,
                                         &M::_shownBookmarksError, &M::_shownBookmarksAccount, &M::bookmarksChanged);
}

QString AudiobookContinuePageModel::status() const {
    return audiobookPageModelsStatusOf(_shownItems.has_value(), _shownContinueError);
}
QString AudiobookContinuePageModel::bookmarksStatus() const {
    return audiobookPageModelsStatusOf(_shownBookmarks.has_value(), _shownBookmarksError);
}

QVariantList AudiobookContinuePageModel::items() const {
    QVariantList list;
    if (!_shownItems) return list;
    const QString base = baseUrl();
    for (const AudiobookContinueItem &item : *_shownItems) {
        // An item without a chapter length shows an empty progress line instead of dividing by
        // zero. 90000 ms of 360000 gives 0.25, and a position past the end is held at 1.
        const double progress = item.chapterDurationMs > 0
                                    ? std::clamp(double(item.chapterPositionMs) / double(item.chapterDurationMs), 0.0, 1.0)
                                    : 0.0;
        // QML looks these keys up by name, so a renamed key is not caught by the compiler and
        // simply reads as undefined in the view.
        list.append(QVariantMap{
            {QStringLiteral("bookId"), item.book.id},
            {QStringLiteral("title"), item.book.title},
            {QStringLiteral("chapterLine"), audiobookChapterLine(item.currentChapterIndex, item.currentChapterTitle)},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("timeLine"), formatAudiobookDuration(item.chapterPositionMs) + QStringLiteral(" / ") +
                                             formatAudiobookDuration(item.chapterDurationMs)},
            {QStringLiteral("coverUrl"), audiobookCoverUrl(base, item.book.id)},
            {QStringLiteral("coverKey"), audiobookCoverKey(item.book)},
        });
    }
    return list;
}

QVariantList AudiobookContinuePageModel::bookmarks() const {
    QVariantList list;
    if (!_shownBookmarks) return list;
    const QString base = baseUrl();
    for (const AudiobookUserBookmark &mark : *_shownBookmarks) {
        // "line" is the chapter line with the time within the chapter added, so it tells apart two
        // bookmarks in the same chapter. The two ids are what the view hands back to
        // deleteBookmark.
        list.append(QVariantMap{
            {QStringLiteral("bookId"), mark.book.id},
            {QStringLiteral("bookmarkId"), mark.bookmark.id},
            {QStringLiteral("title"), mark.book.title},
            {QStringLiteral("chapterLine"), audiobookChapterLine(mark.chapterIndex, mark.bookmark.chapterTitle)},
            {QStringLiteral("line"), audiobookChapterLine(mark.chapterIndex, mark.bookmark.chapterTitle) +
                                         QStringLiteral(" · ") +
                                         formatAudiobookDuration(mark.bookmark.chapterPositionMs)},
            {QStringLiteral("coverUrl"), audiobookCoverUrl(base, mark.book.id)},
            {QStringLiteral("coverKey"), audiobookCoverKey(mark.book)},
        });
    }
    return list;
}

// Nothing is cleared here: the reloaded value comes in through the subscription made in follow(),
// and adopt() keeps the present list until then.
void AudiobookContinuePageModel::retry() { ProviderContainer::instance().invalidate(audiobookContinueProvider); }
void AudiobookContinuePageModel::refreshBookmarks() {
    ProviderContainer::instance().invalidate(audiobookUserBookmarksProvider);
}

void AudiobookContinuePageModel::openContinue(int index) {
    // The index comes from the view and refers to the list as shown, which a reload may have
    // shortened or an account change removed since the row was drawn, so it is checked against the
    // current list.
    if (!_shownItems || index < 0 || index >= _shownItems->size()) return;
    // The chosen item is copied into the coroutine, so a reload during the wait cannot change
    // which book opens.
    runOpen(QPointer<AudiobookContinuePageModel>(this), _shownItems->at(index), std::nullopt);
}

void AudiobookContinuePageModel::openBookmark(int index) {
    if (!_shownBookmarks || index < 0 || index >= _shownBookmarks->size()) return;
    runOpen(QPointer<AudiobookContinuePageModel>(this), std::nullopt, _shownBookmarks->at(index));
}

// Exactly one of item and bookmark must be set, as both callers ensure. With no item, the bookmark
// is dereferenced unchecked.
QCoro::Task<void> AudiobookContinuePageModel::runOpen(QPointer<AudiobookContinuePageModel> self,
                                                      std::optional<AudiobookContinueItem> item,
                                                      std::optional<AudiobookUserBookmark> bookmark) {
    // Held in a local so that the controller outlives the wait and can be handed on to the launch
    // closure without going through the model.
    const auto player = audiobookPlayer();
    std::optional<AudiobookOpenTarget> target;
    try {
        if (item) {
            auto resolving = player->resolveResumeTarget(*item);
            target = co_await std::move(resolving);
        } else {
            auto resolving = player->resolveBookmarkTarget(*bookmark);
            target = co_await std::move(resolving);
        }
    } catch (...) {
        // Not shown: nothing opens.
        DiagLog::warn(kAudiobookPageModelsModule, QStringLiteral("resume_target_failed"), {}, DiagError(std::current_exception()));
        co_return;
    }
    // If the page was closed while the target was being resolved, the player must not open over
    // whatever the user has moved on to.
    if (!self) co_return;
    // The closure owns a copy of the target and a share of the player, because it may be called
    // after this coroutine's frame is gone. The target is set whenever this line is reached, as
    // the failing path has already returned.
    launchAudiobookPlayer(self.data(), self->_view, [player, target = *target]() { return player->openTarget(target); });
}

void AudiobookContinuePageModel::deleteBookmark(const QString &bookId, const QString &bookmarkId) {
    // Both ids are needed to name a bookmark, so a call lacking either is dropped without a
    // request or a message.
    if (bookId.isEmpty() || bookmarkId.isEmpty()) return;
    // Only the two ids are filled in, which is enough because runDelete reads no other field. Code
    // added there must not expect a title or a position.
    AudiobookUserBookmark bookmark;
    bookmark.book.id = bookId;
    bookmark.bookmark.id = bookmarkId;
    runDelete(QPointer<AudiobookContinuePageModel>(this), bookmark);
}

QCoro::Task<void> AudiobookContinuePageModel::runDelete(QPointer<AudiobookContinuePageModel> self,
                                                        AudiobookUserBookmark bookmark) {
    if (!self) co_return;
    ProviderContainer &container = ProviderContainer::instance();
    const auto api = container.read(audiobookApiProvider);
    try {
        auto deleting = api->deleteBookmark(bookmark.book.id, bookmark.bookmark.id);
        co_await std::move(deleting);
    } catch (...) {
        // The text has to be taken inside the handler, since std::current_exception() is null once
        // the handler has been left.
        const QString text = audiobookPageModelsErrorTextOf(std::current_exception());
        if (self) Q_EMIT self->messageRequested(AppLocalizations::of().text(QStringLiteral("audiobookPages.bookmarkDeleteFailed"), {{QStringLiteral("error"), text}}));
        co_return;
    }
    // A deleted bookmark appears in two places, the list across all books and the list of its own
    // book, so both are reloaded. This happens even if the page has closed in the meantime.
    ProviderContainer::instance().invalidate(audiobookUserBookmarksProvider);
    ProviderContainer::instance().invalidate(audiobookBookmarksProvider(bookmark.book.id));
    if (self) Q_EMIT self->messageRequested(AppLocalizations::of().text(QStringLiteral("audiobookPages.bookmarkDeleted")));
}

// ---------------------------------------------------------------------------
// Report page

AudiobookReportPageModel::AudiobookReportPageModel(QObject *parent)
    : QObject(parent), _year(QDate::currentDate().year()) {
    // Must run after _year is set, because the year selects the provider to follow. The year is
    // fixed from here on, in line with its CONSTANT property: a page left open over New Year stays
    // with the year it was opened in.
    follow();
}

void AudiobookReportPageModel::follow() {
    using M = AudiobookReportPageModel;
    _subscription = followShown(this, audiobookReportProvider(_year), &M::_holder, &M::_shown, &M::_shownError,
                                &M::_shownAccount, &M::reportChanged);
}

QString AudiobookReportPageModel::status() const { return audiobookPageModelsStatusOf(_shown.has_value(), _shownError); }

// Uses the same year as follow(); with another key the reload would reach a provider this page
// does not listen to.
void AudiobookReportPageModel::retry() { ProviderContainer::instance().invalidate(audiobookReportProvider(_year)); }

QString AudiobookReportPageModel::heroValue() const {
    // Integer division drops the part of a second: 3599999 ms counts as 3599 s. Without a report
    // the duration formatted is 0.
    return formatReportDuration(_shown ? _shown->totalListenedMs / 1000 : 0);
}

QVariantList AudiobookReportPageModel::metrics() const {
    if (!_shown) return {};
    // Gives each tile the same three keys. The order of the list returned below is the order
    // handed to the view.
    auto metric = [](const QString &value, const QString &label, const QString &icon) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}};
    };
    const AudiobookReport &r = *_shown;
    return {
        metric(QString::number(r.totalPlays), catalogText("audiobookPages.metricPlays"), QStringLiteral("playCircle")),
        metric(QString::number(r.listeningDays), catalogText("audiobookPages.metricDays"), QStringLiteral("calendar")),
        metric(catalogText("audiobookPages.bookCount", {{QStringLiteral("count"), r.uniqueBooks}}),
               catalogText("audiobookPages.metricBooks"), QStringLiteral("book")),
        metric(catalogText("audiobookPages.chapterCount", {{QStringLiteral("count"), r.uniqueChapters}}),
               catalogText("audiobookPages.metricChapters"), QStringLiteral("list")),
        metric(catalogText("audiobookPages.bookCount", {{QStringLiteral("count"), r.finishedBooks}}),
               catalogText("audiobookPages.metricFinished"), QStringLiteral("checkCircle")),
    };
}

QVariantList AudiobookReportPageModel::heatPoints() const {
    QVariantList list;
    if (!_shown) return list;
    // Each point's "count" carries the milliseconds listened on that day, not a number of plays,
    // so days are weighed by listening time. The date is reduced to its ISO day, such as
    // 2024-03-09.
    for (const AudiobookReportDay &day : _shown->heatmap)
        list.append(QVariantMap{{QStringLiteral("date"), day.date.date().toString(Qt::ISODate)},
                                {QStringLiteral("count"), double(day.listenedMs)}});
    return list;
}

QVariantList AudiobookReportPageModel::rankSections() const {
    if (!_shown) return {};
    QVariantList books;
    int i = 0;
    for (const AudiobookReportBook &book : _shown->topBooks) {
        // The id is the rank within this list, starting at book-0, and not the id of the book. It
        // may belong to another book after a refresh, so it cannot be used to look one up.
        books.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("book-%1").arg(i++)},
                                 {QStringLiteral("title"), book.title},
                                 {QStringLiteral("subtitle"),
                                  catalogText("audiobookPages.playCount", {{QStringLiteral("count"), book.plays}})},
                                 {QStringLiteral("trailing"), formatAudiobookDuration(book.listenedMs)},
                                 {QStringLiteral("icon"), QStringLiteral("book")},
                                 {QStringLiteral("letter"), book.title.left(1)}});
    }
    QVariantList chapters;
    // The counter starts over so that chapter ids run from chapter-0; the prefix keeps them
    // distinct from the book ids.
    i = 0;
    for (const AudiobookReportChapter &chapter : _shown->topChapters) {
        // Chapter indexes count from 0 and the subtitle from 1, so index 0 is shown as chapter
        // number 1.
        chapters.append(QVariantMap{
            {QStringLiteral("id"), QStringLiteral("chapter-%1").arg(i++)},
            {QStringLiteral("title"), chapter.title},
            {QStringLiteral("subtitle"),
             catalogText("audiobookPages.chapterNumber", {{QStringLiteral("n"), chapter.chapterIndex + 1}})},
            {QStringLiteral("trailing"), formatAudiobookDuration(chapter.listenedMs)},
            {QStringLiteral("icon"), QStringLiteral("numberedList")},
            {QStringLiteral("letter"), chapter.title.left(1)}});
    }
    // Once there is a report both sections are returned, in this order, even when one of them has
    // no items.
    return {QVariantMap{{QStringLiteral("title"), catalogText("audiobookPages.topBooks")},
                        {QStringLiteral("items"), books}},
            QVariantMap{{QStringLiteral("title"), catalogText("audiobookPages.topChapters")},
                        {QStringLiteral("items"), chapters}}};
}

// ---------------------------------------------------------------------------
// Plug-ins page

AudiobookPluginsPageModel::AudiobookPluginsPageModel(QObject *parent) : QObject(parent) { follow(); }

void AudiobookPluginsPageModel::follow() {
    ProviderContainer &c = ProviderContainer::instance();
    QPointer<AudiobookPluginsPageModel> self(this);
    using M = AudiobookPluginsPageModel;
    _subscription = followShown(this, audiobookProvidersProvider, &M::_holder, &M::_shown, &M::_shownError,
                                &M::_shownAccount, &M::providersChanged);
    // The session decides isAdmin and scrapeEnabled, which are announced by providersChanged, so a
    // login or logout has to emit that signal although the provider list itself has not changed.
    _authSubscription = c.listen<AuthController>(authControllerProvider, [self](const std::shared_ptr<AuthController> &) {
        if (self) Q_EMIT self->providersChanged();
    });
    // The output subtitles are not stored. AirPlay changes here and the other outputs' changes
    // below emit one shared signal, and QML then reads all three summaries again.
    _castSubscription = c.read(airPlaySummaryProvider)->followChanges([self]() {
        if (self) Q_EMIT self->outputsChanged();
    });
    _outputSubscriptions = c.read(outputSummaryProvider)->followChanges(this, [self]() {
        if (self) Q_EMIT self->outputsChanged();
    });
}

QString AudiobookPluginsPageModel::status() const { return audiobookPageModelsStatusOf(_shown.has_value(), _shownError); }

bool AudiobookPluginsPageModel::isAdmin() const {
    const auto auth = ProviderContainer::instance().read(authControllerProvider);
    // Each step may be missing: no state yet, or no session when signed out. Either one counts as
    // not being an administrator, so the page offers less until the session is known.
    return auth->state() && auth->state()->session && auth->state()->session->isAdmin();
}

// Gives 0 while the list is loading or has failed, which also turns scrapeEnabled off and selects
// the "none" subtitle.
int AudiobookPluginsPageModel::enabledCount() const {
    if (!_shown) return 0;
    return int(std::count_if(_shown->cbegin(), _shown->cend(), [](const AudiobookProvider &p) { return p.enabled; }));
}

QVariantList AudiobookPluginsPageModel::plugins() const {
    QVariantList list;
    if (!_shown) return list;
    for (const AudiobookProvider &p : *_shown)
        list.append(QVariantMap{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.displayName},
                                {QStringLiteral("enabled"), p.enabled},
                                {QStringLiteral("line"), p.adapter + QStringLiteral(" · ") + p.healthStatus}});
    return list;
}

QString AudiobookPluginsPageModel::scrapeSubtitle() const {
    // Looks only at the number of enabled providers. The administrator check is made separately,
    // in scrapeEnabled.
    return enabledCount() > 0 ? catalogText("audiobookPages.scrapeHint") : catalogText("audiobookPages.scrapeNone");
}

QString AudiobookPluginsPageModel::localOutputSubtitle() const {
    const LocalOutputSummary local = ProviderContainer::instance().read(outputSummaryProvider)->localOutput();
    // The order of the tests sets the priority: playing, then ready, then off. An output that
    // plays something without a title gets its own text, so that no empty title is inserted.
    if (local.playing)
        return local.title.isEmpty()
                   ? catalogText("audiobookPages.localOutputUntitled")
                   : catalogText("audiobookPages.localOutputPlaying", {{QStringLiteral("title"), local.title}});
    if (local.online) return catalogText("audiobookPages.localOutputReadyDefault");
    return catalogText("audiobookPages.localOutputOff");
}

QString AudiobookPluginsPageModel::airPlaySubtitle() const {
    const AirPlaySummary airPlay = ProviderContainer::instance().read(airPlaySummaryProvider)->summary();
    // An absent receiver means nothing is playing, while a present but empty name means a receiver
    // without a name is playing and is shown as "AirPlay". A playing receiver takes priority over
    // the count of those found.
    if (airPlay.playingReceiver)
        return catalogText("audiobookPages.localOutputPlaying",
                           {{QStringLiteral("title"), airPlay.playingReceiver->isEmpty() ? QStringLiteral("AirPlay")
                                                                                         : *airPlay.playingReceiver}});
    if (airPlay.foundReceivers > 0)
        return catalogText("audiobookPages.airPlayFound", {{QStringLiteral("count"), airPlay.foundReceivers}});
    return catalogText("audiobookPages.airPlayNone");
}

QString AudiobookPluginsPageModel::xiaoAiSubtitle() const {
    const XiaoAiSummary xiaoAi = ProviderContainer::instance().read(outputSummaryProvider)->xiaoAi();
    // A named device is shown first, as playing or merely connected depending on its active flag.
    // Only without a name does it matter whether the output has been configured.
    if (!xiaoAi.device.isEmpty())
        return xiaoAi.active
                   ? catalogText("audiobookPages.localOutputPlaying", {{QStringLiteral("title"), xiaoAi.device}})
                   : catalogText("audiobookPages.xiaoAiConnected", {{QStringLiteral("name"), xiaoAi.device}});
    if (xiaoAi.configured) return catalogText("audiobookPages.xiaoAiConfigured");
    return catalogText("audiobookPages.xiaoAiSetUp");
}

void AudiobookPluginsPageModel::retry() { ProviderContainer::instance().invalidate(audiobookProvidersProvider); }

void AudiobookPluginsPageModel::testProvider(const QString &providerId) {
    runTest(QPointer<AudiobookPluginsPageModel>(this), providerId);
}

// The id is taken by value because the caller's reference may be gone once the coroutine first
// waits. A test counts as passed when the call does not throw; the outcome is told only by a
// message, and the provider list is not reloaded.
QCoro::Task<void> AudiobookPluginsPageModel::runTest(QPointer<AudiobookPluginsPageModel> self, QString providerId) {
    const auto api = ProviderContainer::instance().read(audiobookApiProvider);
    try {
        auto testing = api->testProvider(providerId);
        co_await std::move(testing);
    } catch (...) {
        const QString text = audiobookPageModelsErrorTextOf(std::current_exception());
        if (self)
            Q_EMIT self->messageRequested(catalogText("audiobookPages.testFailed", {{QStringLiteral("error"), text}}));
        co_return;
    }
    if (self) Q_EMIT self->messageRequested(catalogText("audiobookPages.testPassed"));
}

// Taken from the player at the moment of the call, hence a method and not a property with a
// signal. Queue and index come from the same cast result and belong together. "trackId" is empty
// when there is no current track, so callers should look at "hasTrack" first.
QVariantMap AudiobookPluginsPageModel::castRequest() const {
    const AudiobookPlaybackState &s = audiobookPlayer()->state();
    const AudiobookCastQueue cast = audiobookCastQueue(s.detail, s.chapterIndex);
    QVariantList queue;
    for (const Track &track : cast.queue) queue.append(track.id);
    return {{QStringLiteral("hasTrack"), cast.current.has_value()},
            {QStringLiteral("trackId"), cast.current ? cast.current->id : QString()},
            {QStringLiteral("queue"), queue},
            {QStringLiteral("index"), cast.index}};
}

}  // namespace moravine
