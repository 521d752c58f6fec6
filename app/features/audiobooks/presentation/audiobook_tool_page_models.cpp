/*
 * Drives three views that work with the audiobook server: matching books with metadata from
 * plug-ins, searching for downloadable books alongside the job list, and picking the chapters of
 * one found book. The longer actions raise a flag, emit changed() and start a static coroutine,
 * which holds copies of its input and a QPointer to the model. After an await the pointer is
 * tested before any result is written back, since the page may have closed. The row methods build
 * their lists from the stored state at each call, so changed() is enough to bring a view up to
 * date. The picker copies its book out of the download page's results and then works on its own.
 */
#include "features/audiobooks/presentation/audiobook_tool_page_models.h"

#include "core/diagnostics/diag_log.h"
#include "features/audiobooks/application/audiobook_library_providers.h"
#include "features/audiobooks/application/audiobook_page_providers.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/data/audiobook_download_api.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QBuffer>
#include <QImage>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

namespace moravine {

namespace {
using Rules = AudiobookScreenRules;

// A fetched cover above 4,194,304 bytes is dropped before decoding; one of exactly that size still
// passes.
constexpr qsizetype kMaxCoverBytes = 4 * 1024 * 1024;

// Turns a tick box's state into set membership. Repeating the same state changes nothing.
void putInOrTakeOut(QSet<QString> &set, const QString &key, bool in) {
    if (in)
        set.insert(key);
    else
        set.remove(key);
}

// What the download API answered: the value, else the failure's text
// (empty after a success).
template <typename T>
struct DownloadAnswer {
    // An empty list here is a successful answer and std::nullopt a failure, so callers test the
    // optional and not whether the list is empty.
    std::optional<T> value;
    QString failureText;
};

// One question to the download API (read when it is asked).
template <typename T>
QCoro::Task<DownloadAnswer<T>> askDownloadApi(std::function<QCoro::Task<T>(AudiobookDownloadApi &)> ask) {
    auto api = ProviderContainer::instance().read(audiobookDownloadApiProvider);
    DownloadAnswer<T> answer;
    try {
        // Thrown so that an absent API ends up in failureText just like a failed request.
        if (!api) throw std::runtime_error("no download API");
        // ask is a by-value parameter, so the function and the values it captured stay alive in
        // this coroutine's frame while the answer is awaited.
        auto asking = ask(*api);
        answer.value = co_await std::move(asking);
    } catch (...) {
        answer.failureText = Rules::failureText(std::current_exception());
    }
    co_return answer;
}
}  // namespace

// ---- scrape ----

AudiobookScrapePageModel::AudiobookScrapePageModel(QObject *parent)
    : QObject(parent), _watch(new AudiobookBookListWatch(this)) {
    connect(_watch, &AudiobookBookListWatch::changed, this, &AudiobookScrapePageModel::changed);
    followPlugins();
}

void AudiobookScrapePageModel::followPlugins() {
    // The plug-ins come from the shared list of the signed-in account.
    _pluginsSubscription = ProviderContainer::instance().listen<AudiobookProvidersValue>(
        audiobookProvidersProvider,
        [this](const std::shared_ptr<AudiobookProvidersValue> &holder) { attachPlugins(holder); }, true);
}

// Moves the change connection from the previous holder to the new one; the stored shared_ptr keeps
// the holder alive while its signal is used. The direct call at the end covers a holder that has
// already settled and may not signal again.
void AudiobookScrapePageModel::attachPlugins(std::shared_ptr<AudiobookProvidersValue> holder) {
    // Without this, a previous holder that is still alive elsewhere would go on triggering
    // onPluginsSettled().
    QObject::disconnect(_pluginsConnection);
    _pluginsHolder = std::move(holder);
    if (_pluginsHolder)
        _pluginsConnection =
            connect(_pluginsHolder.get(), &TracksAsyncNotifier::changed, this, &AudiobookScrapePageModel::onPluginsSettled);
    onPluginsSettled();
}

// Runs on attaching and on each change of the holder. While the holder is absent or loading,
// everything shown stays as it is.
void AudiobookScrapePageModel::onPluginsSettled() {
    if (!_pluginsHolder || _pluginsHolder->isLoading()) return;
    if (_pluginsHolder->hasError()) {
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("scrape_plugins_failed"));
        // A list shown before stays; without one the page offers a retry.
        if (!_plugins) _pluginsFailed = true;
    } else {
        // A settled holder without a value counts as an empty list, so _plugins is set and
        // status() no longer reports loading on its account.
        _plugins = _pluginsHolder->value().value_or(QList<AudiobookProvider>());
        _pluginsFailed = false;
    }
    // While no plug-in is chosen, the first enabled one is.
    if (!_pluginId) {
        const QList<AudiobookProvider> enabled = enabledPlugins();
        if (!enabled.isEmpty()) _pluginId = enabled.first().id;
    }
    Q_EMIT changed();
}

// Errors come before loading, so a failure shows at once even while the other source is still
// being read. When both have failed, the books' error is the one reported.
QString AudiobookScrapePageModel::status() const {
    if (_watch->status() == QLatin1String("error")) return QStringLiteral("booksError");
    if (_pluginsFailed) return QStringLiteral("pluginsError");
    if (_watch->status() == QLatin1String("loading") || !_plugins) return QStringLiteral("loading");
    return QStringLiteral("data");
}

// Both sources can have failed although status() names only one, so each is checked and restarted
// separately.
void AudiobookScrapePageModel::retry() {
    if (_watch->status() == QLatin1String("error")) _watch->reload();
    if (_pluginsFailed) {
        // The flag is only raised while there is no plug-in list, so clearing it lets status()
        // fall back to loading until the invalidated provider answers.
        _pluginsFailed = false;
        ProviderContainer::instance().invalidate(audiobookProvidersProvider);
        Q_EMIT changed();
    }
}

QList<AudiobookProvider> AudiobookScrapePageModel::enabledPlugins() const {
    QList<AudiobookProvider> enabled;
    for (const AudiobookProvider &plugin : _plugins.value_or(QList<AudiobookProvider>()))
        if (plugin.enabled) enabled.append(plugin);
    return enabled;
}

QVariantList AudiobookScrapePageModel::pluginRows() const {
    QVariantList rows;
    for (const AudiobookProvider &plugin : enabledPlugins())
        rows.append(QVariantMap{{QStringLiteral("id"), plugin.id}, {QStringLiteral("name"), plugin.displayName}});
    return rows;
}

// The position counts enabled plug-ins only, matching pluginRows(). With the first of three
// plug-ins disabled, the third one has index 1. The result is -1 when none is chosen or the chosen
// one is not among the enabled ones.
int AudiobookScrapePageModel::pluginIndex() const {
    if (!_pluginId) return -1;
    const QList<AudiobookProvider> enabled = enabledPlugins();
    for (int i = 0; i < enabled.size(); ++i)
        if (enabled.at(i).id == *_pluginId) return i;
    return -1;
}

void AudiobookScrapePageModel::choosePlugin(int index) {
    // The index comes from pluginRows(), so it has to be looked up in the same filtered list and
    // not in _plugins.
    const QList<AudiobookProvider> enabled = enabledPlugins();
    if (index < 0 || index >= enabled.size()) return;
    _pluginId = enabled.at(index).id;
    Q_EMIT changed();
}

QVariantList AudiobookScrapePageModel::bookRows() const {
    QVariantList rows;
    for (const AudiobookSummary &summary : _watch->books())
        rows.append(QVariantMap{{QStringLiteral("id"), summary.book.id},
                                {QStringLiteral("title"), summary.book.title},
                                {QStringLiteral("author"), summary.book.author},
                                {QStringLiteral("ticked"), _ticked.contains(summary.book.id)}});
    return rows;
}

// Sections follow the order of the book list and cover ticked books. Unticking hides a section but
// leaves its candidates and choice stored, so ticking the book again brings them back without a
// new search.
QVariantList AudiobookScrapePageModel::candidateSections() const {
    QVariantList sections;
    for (const AudiobookSummary &summary : _watch->books()) {
        const QString id = summary.book.id;
        if (!_ticked.contains(id)) continue;
        const AudiobookSearchMatch *chosen = nullptr;
        // _chosen is a list of pairs, so the entry is searched for; setChoice() keeps at most one
        // per book. The pointer stays valid because nothing here changes the list.
        for (const auto &entry : _chosen)
            if (entry.first == id) chosen = &entry.second;
        QVariantList candidates;
        const QList<AudiobookSearchMatch> list = _candidates.value(id);
        for (int i = 0; i < list.size(); ++i) {
            const AudiobookSearchMatch &match = list.at(i);
            // A match with confidence 0.87 reads as its title followed by 87%. The chosen mark
            // compares whole matches and not indexes, so candidates that compare equal are marked
            // together.
            candidates.append(QVariantMap{
                {QStringLiteral("index"), i},
                {QStringLiteral("line"), match.title + QStringLiteral(" · ") +
                                             QString::number(Rules::confidencePercent(match.confidence)) + QLatin1Char('%')},
                {QStringLiteral("detail"), Rules::candidateDetailLine(match)},
                {QStringLiteral("chosen"), chosen && *chosen == match}});
        }
        sections.append(QVariantMap{{QStringLiteral("bookId"), id},
                                    {QStringLiteral("title"), summary.book.title},
                                    {QStringLiteral("candidates"), candidates}});
    }
    return sections;
}

void AudiobookScrapePageModel::setTicked(const QString &bookId, bool ticked) {
    putInOrTakeOut(_ticked, bookId, ticked);
    Q_EMIT changed();
}

// Replaces a book's choice in place or appends a new one. The list therefore keeps the order in
// which books first got a choice, which is also the order in which _apply() sends them.
void AudiobookScrapePageModel::setChoice(const QString &bookId, const AudiobookSearchMatch &match) {
    for (auto &entry : _chosen) {
        if (entry.first == bookId) {
            entry.second = match;  // keeps its place
            return;
        }
    }
    _chosen.append({bookId, match});
}

void AudiobookScrapePageModel::choose(const QString &bookId, int candidateIndex) {
    // The index counts within this book's own candidates. A book that was never searched yields an
    // empty list, so every index is refused.
    const QList<AudiobookSearchMatch> list = _candidates.value(bookId);
    if (candidateIndex < 0 || candidateIndex >= list.size()) return;
    setChoice(bookId, list.at(candidateIndex));
    Q_EMIT changed();
}

void AudiobookScrapePageModel::search() {
    if (!canSearch()) return;
    // The ticked books are copied now, in list order; ticks changed while the search runs do not
    // affect it.
    QList<AudiobookSummary> books;
    for (const AudiobookSummary &summary : _watch->books())
        if (_ticked.contains(summary.book.id)) books.append(summary);
    _busy = true;
    Q_EMIT changed();
    // Dereferencing _pluginId relies on canSearch() refusing while no plug-in is chosen.
    _search(this, *_pluginId, books);
}

// Asks for one book at a time, so candidates appear book by book. The first failure ends the run:
// if the second of three books fails, the first keeps its candidates and the third is not asked
// for.
QCoro::Task<void> AudiobookScrapePageModel::_search(QPointer<AudiobookScrapePageModel> self, QString pluginId,
                                                    QList<AudiobookSummary> books) {
    auto api = ProviderContainer::instance().read(audiobookApiProvider);
    for (const AudiobookSummary &summary : books) {
        QList<AudiobookSearchMatch> matches;
        try {
            if (!api) throw std::runtime_error("no audiobook API");
            auto fetch = api->searchProvider(pluginId, summary.book.title, summary.book.author);
            matches = co_await std::move(fetch);
        } catch (...) {
            // Logged before the pointer is tested, so the failure is recorded even when the page
            // has closed.
            DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("scrape_search_failed"),
                          {{QStringLiteral("book_id"), summary.book.id}}, DiagError(std::current_exception()));
            if (!self) co_return;
            self->_busy = false;
            Q_EMIT self->changed();
            Q_EMIT self->messageRequested(
                catalogText("audiobookScreens.searchFailed", {{QStringLiteral("title"), summary.book.title}}));
            co_return;
        }
        // Closing the page also ends the loop, and the remaining books are not asked for.
        if (!self) co_return;
        self->_candidates.insert(summary.book.id, matches);
        // The first candidate is preselected and replaces an earlier choice for this book;
        // choose() can change it afterwards.
        if (!matches.isEmpty()) self->setChoice(summary.book.id, matches.first());
        Q_EMIT self->changed();
    }
    if (!self) co_return;
    self->_busy = false;
    Q_EMIT self->changed();
}

void AudiobookScrapePageModel::apply() {
    if (!canApply()) return;
    // Titles are collected up front because the coroutine only receives ids and matches, and the
    // book list may change before a failure has to be named. An id without a title is shown as the
    // id itself.
    QHash<QString, QString> titles;
    for (const AudiobookSummary &summary : _watch->books()) titles.insert(summary.book.id, summary.book.title);
    _busy = true;
    Q_EMIT changed();
    _apply(this, _chosen, titles);
}

// Sends the choices one after another, each awaited before the next, so a failure leaves a clear
// boundary between applied books and books not sent.
QCoro::Task<void> AudiobookScrapePageModel::_apply(QPointer<AudiobookScrapePageModel> self,
                                                   QList<QPair<QString, AudiobookSearchMatch>> chosen,
                                                   QHash<QString, QString> titles) {
    auto api = ProviderContainer::instance().read(audiobookApiProvider);
    for (const auto &[bookId, match] : chosen) {
        try {
            if (!api) throw std::runtime_error("no audiobook API");
            auto applying = api->applyScrape(bookId, match);
            co_await std::move(applying);
        } catch (...) {
            // Stops here: the books before keep their new metadata, the
            // rest are not sent. Nothing is reloaded.
            DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("scrape_apply_failed"),
                          {{QStringLiteral("book_id"), bookId}}, DiagError(std::current_exception()));
            if (!self) co_return;
            self->_busy = false;
            Q_EMIT self->changed();
            Q_EMIT self->messageRequested(
                catalogText("audiobookScreens.applyFailed", {{QStringLiteral("title"), titles.value(bookId, bookId)}}));
            co_return;
        }
    }
    // Reached only after every choice was applied. The invalidation comes before the pointer test,
    // so other users of these providers get fresh data even when this page has closed.
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(audiobookBooksProvider);
    for (const auto &entry : chosen) container.invalidate(audiobookDetailProvider(entry.first));
    if (!self) co_return;
    self->_busy = false;
    Q_EMIT self->changed();
    Q_EMIT self->messageRequested(catalogText("audiobookScreens.applied"));
}

// ---- download search ----

AudiobookDownloadSearchPageModel::AudiobookDownloadSearchPageModel(QObject *parent) : QObject(parent) { refresh(); }

QVariantList AudiobookDownloadSearchPageModel::providerRows() const {
    QVariantList rows;
    for (const AudiobookDownloadProvider &provider : _providers)
        rows.append(QVariantMap{{QStringLiteral("id"), provider.id}, {QStringLiteral("name"), provider.name}});
    return rows;
}

// Row 0 stands for no chosen source, so the first provider is row 1. A chosen id that is no longer
// in the list also shows as row 0.
int AudiobookDownloadSearchPageModel::providerIndex() const {
    if (!_providerId) return 0;
    for (int i = 0; i < _providers.size(); ++i)
        if (_providers.at(i).id == *_providerId) return i + 1;
    return 0;
}

// Reverses the shift in providerIndex(): index 2 picks _providers.at(1). Zero, a negative index or
// one past the last row clears the choice.
void AudiobookDownloadSearchPageModel::chooseProvider(int index) {
    if (index <= 0 || index > _providers.size())
        _providerId.reset();
    else
        _providerId = _providers.at(index - 1).id;
    Q_EMIT changed();
}

QVariantList AudiobookDownloadSearchPageModel::resultRows() const {
    QVariantList rows;
    for (int i = 0; i < _results.size(); ++i) {
        // The cover is looked up by its address and stays an empty string until _cover() has
        // stored an image for it.
        const AudiobookDownloadBook &book = _results.at(i);
        rows.append(QVariantMap{{QStringLiteral("index"), i},
                                {QStringLiteral("id"), book.id},
                                {QStringLiteral("title"), book.title},
                                {QStringLiteral("line"), Rules::downloadBookLine(book)},
                                {QStringLiteral("cover"), _covers.value(book.coverUrl)}});
    }
    return rows;
}

QVariantList AudiobookDownloadSearchPageModel::jobRows() const {
    QVariantList rows;
    for (const AudiobookDownloadJob &job : _jobs)
        rows.append(QVariantMap{{QStringLiteral("id"), job.id},
                                {QStringLiteral("title"), job.title},
                                {QStringLiteral("line"), Rules::downloadJobLine(job)},
                                {QStringLiteral("running"), Rules::downloadJobRunning(job.status)}});
    return rows;
}

void AudiobookDownloadSearchPageModel::refresh() {
    _loading = true;
    Q_EMIT changed();
    // The raised generation makes a read still under way outdated. With reads 4 and 5 both
    // running, read 4 finds 5 stored and returns without touching anything, leaving _loading for
    // read 5 to clear.
    _refresh(this, ++_refreshGeneration);
}

// Returns the failure's text, or an empty string after a success, when a newer read has taken over
// or when the page is gone. The two lists are replaced together or not at all: if only the jobs
// fail, the providers just read are not stored either.
QCoro::Task<QString> AudiobookDownloadSearchPageModel::_refresh(QPointer<AudiobookDownloadSearchPageModel> self,
                                                                quint64 generation) {
    auto api = ProviderContainer::instance().read(audiobookDownloadApiProvider);
    std::optional<QList<AudiobookDownloadProvider>> providers;
    std::optional<QList<AudiobookDownloadJob>> jobs;
    std::exception_ptr failure;
    try {
        if (!api) throw std::runtime_error("no download API");
        // Both at the same time.
        auto readProviders = api->providers();
        // QCoro tasks start running when called, so making this call before the first await is
        // what lets the two requests overlap.
        auto readJobs = api->jobs();
        providers = co_await std::move(readProviders);
        jobs = co_await std::move(readJobs);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer read was started meanwhile: its answer is the one to show.
    if (!self || generation != self->_refreshGeneration) co_return QString();
    if (failure) {
        self->_errorText = Rules::failureText(failure);
    } else {
        self->_providers = *providers;
        self->_jobs = *jobs;
        self->_errorText.clear();
    }
    self->_loading = false;
    Q_EMIT self->changed();
    co_return failure ? Rules::failureText(failure) : QString();
}

void AudiobookDownloadSearchPageModel::search(const QString &text) {
    const QString query = text.trimmed();
    // Refusing a search while one is running means two answers cannot arrive out of order, so no
    // generation counter is needed here as it is for refresh().
    if (query.isEmpty() || _searching) return;
    _searching = true;
    Q_EMIT changed();
    _search(this, query, _providerId);
}

QCoro::Task<void> AudiobookDownloadSearchPageModel::_search(QPointer<AudiobookDownloadSearchPageModel> self,
                                                            QString text, std::optional<QString> providerId) {
    auto searching = askDownloadApi<QList<AudiobookDownloadBook>>(
        [text, providerId](AudiobookDownloadApi &api) { return api.search(text, providerId); });
    const auto books = co_await std::move(searching);
    if (!self) co_return;
    // Assigned in both cases: the text is empty after a success and so clears an earlier error.
    // After a failure the previous results stay listed.
    self->_errorText = books.failureText;
    if (books.value) {
        self->_results = *books.value;
        self->fetchCovers();
    }
    self->_searching = false;
    Q_EMIT self->changed();
}

void AudiobookDownloadSearchPageModel::fetchCovers() {
    for (const AudiobookDownloadBook &book : _results) {
        if (book.coverUrl.isEmpty() || _covers.contains(book.coverUrl)) continue;
        // The empty entry marks the address as asked for before the request starts. Results
        // sharing a cover cause one fetch, and a later search does not repeat it, even when the
        // fetch failed.
        _covers.insert(book.coverUrl, QString());
        _cover(this, book.coverUrl);
    }
}

QCoro::Task<void> AudiobookDownloadSearchPageModel::_cover(QPointer<AudiobookDownloadSearchPageModel> self, QString url) {
    auto api = ProviderContainer::instance().read(audiobookDownloadApiProvider);
    QByteArray bytes;
    try {
        if (!api) co_return;
        auto fetch = api->fetchSourceFile(url);
        bytes = co_await std::move(fetch);
    } catch (...) {
        co_return;  // the book icon stays
    }
    // An empty or oversized answer is treated like a failed fetch: the empty entry stays, and no
    // message is shown for a mere cover.
    if (!self || bytes.isEmpty() || bytes.size() > kMaxCoverBytes) co_return;
    // Only an image that decodes is shown (and always as PNG).
    QImage image;
    if (!image.loadFromData(bytes)) co_return;
    // Expanding makes the image cover the 96 by 96 square instead of fitting inside it: 300 by 600
    // becomes 96 by 192, so a square view has to crop it.
    image = image.scaled(96, 96, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QByteArray png;
    {
        // The enclosing block ends the buffer's life before png is read below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Takes the place of the empty entry under the same address, so each result with this cover
    // shows it once changed() has been emitted.
    self->_covers.insert(url, QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    Q_EMIT self->changed();
}

// An empty result means that there is nothing to open. An index out of range is ignored silently,
// while a book for which no source can be found also produces a message.
QString AudiobookDownloadSearchPageModel::sourceForResult(int index) {
    if (index < 0 || index >= _results.size()) return {};
    const auto source = Rules::downloadSourceFor(_providerId, _results.at(index), _providers);
    if (!source) {
        Q_EMIT messageRequested(catalogText("audiobookScreens.downloadNoSource"));
        return {};
    }
    return *source;
}

void AudiobookDownloadSearchPageModel::cancelJob(const QString &jobId) { _jobAction(this, jobId, true); }

void AudiobookDownloadSearchPageModel::removeJob(const QString &jobId) { _jobAction(this, jobId, false); }

// Shared by cancelJob() and removeJob(), which differ only in the request sent. A failed request
// is reported and the list is not read again; after a success the job list comes from a new read
// and is not edited locally.
QCoro::Task<void> AudiobookDownloadSearchPageModel::_jobAction(QPointer<AudiobookDownloadSearchPageModel> self,
                                                               QString jobId, bool cancel) {
    auto api = ProviderContainer::instance().read(audiobookDownloadApiProvider);
    try {
        if (!api) throw std::runtime_error("no download API");
        if (cancel) {
            auto cancelling = api->cancel(jobId);
            co_await std::move(cancelling);
        } else {
            auto removing = api->remove(jobId);
            co_await std::move(removing);
        }
    } catch (...) {
        if (self) Q_EMIT self->messageRequested(Rules::failureText(std::current_exception()));
        co_return;
    }
    if (!self) co_return;
    // The list is read again; its failure is told like the action's, in a
    // snack bar, and the list keeps what it showed.
    self->_loading = true;
    Q_EMIT self->changed();
    // _refresh() is awaited directly, not through refresh(), because its failure text is needed
    // for the message. If a newer read takes over, the text comes back empty and no message
    // follows.
    auto refreshing = _refresh(self, ++self->_refreshGeneration);
    const QString failure = co_await std::move(refreshing);
    if (!self) co_return;
    if (!failure.isEmpty()) Q_EMIT self->messageRequested(failure);
}

// Starts a new read so that fresh jobs can appear, and confirms at once without waiting for it.
void AudiobookDownloadSearchPageModel::queued() {
    refresh();
    Q_EMIT messageRequested(catalogText("audiobookScreens.downloadQueued"));
}

// ---- chapter picker ----

AudiobookChapterPickerModel::AudiobookChapterPickerModel(QObject *parent) : QObject(parent) {}

// The book is copied out of the page's results, so a later search on that page does not affect the
// picker. A null page or an index out of range leaves the picker unchanged.
void AudiobookChapterPickerModel::load(AudiobookDownloadSearchPageModel *page, int index, const QString &source) {
    if (!page || index < 0 || index >= page->results().size()) return;
    loadBook(page->results().at(index), source);
}

void AudiobookChapterPickerModel::loadBook(AudiobookDownloadBook book, QString source) {
    _book = std::move(book);
    _source = std::move(source);
    _loading = true;
    Q_EMIT changed();
    _fetch(this, _book, _source);
}

QCoro::Task<void> AudiobookChapterPickerModel::_fetch(QPointer<AudiobookChapterPickerModel> self,
                                                      AudiobookDownloadBook book, QString source) {
    auto fetch = askDownloadApi<QList<AudiobookDownloadChapter>>(
        [book, source](AudiobookDownloadApi &api) { return api.chapters(book.id, source, book.source); });
    const auto chapters = co_await std::move(fetch);
    if (!self) co_return;
    // As in the download search, a success clears the error, and a failure leaves the chapters
    // loaded before in place.
    self->_errorText = chapters.failureText;
    if (chapters.value) {
        self->_chapters = *chapters.value;
        // Every loaded chapter starts out selected, so submitting straight away orders the whole
        // book.
        for (const AudiobookDownloadChapter &chapter : self->_chapters) self->_selected.insert(chapter.id);
        // The first quality of the first chapter is used for the entire order. When that chapter
        // lists none, _quality keeps its value.
        if (!self->_chapters.isEmpty() && !self->_chapters.first().qualities.isEmpty())
            self->_quality = self->_chapters.first().qualities.first();
    }
    self->_loading = false;
    Q_EMIT self->changed();
}

QVariantList AudiobookChapterPickerModel::chapterRows() const {
    QVariantList rows;
    for (const AudiobookDownloadChapter &chapter : _chapters)
        rows.append(QVariantMap{{QStringLiteral("id"), chapter.id},
                                {QStringLiteral("title"), Rules::downloadChapterTitle(chapter)},
                                {QStringLiteral("duration"), Rules::downloadChapterDurationLine(chapter)},
                                {QStringLiteral("selected"), _selected.contains(chapter.id)}});
    return rows;
}

QString AudiobookChapterPickerModel::headerLine() const {
    return catalogText("audiobookScreens.downloadChaptersLine",
                       {{QStringLiteral("count"), _chapters.size()}, {QStringLiteral("selected"), _selected.size()}});
}

void AudiobookChapterPickerModel::setSelected(const QString &chapterId, bool selected) {
    putInOrTakeOut(_selected, chapterId, selected);
    Q_EMIT changed();
}

// A partial selection is completed first and emptied only by the next press: 3 of 10 selected
// becomes 10, then 0.
void AudiobookChapterPickerModel::toggleAll() {
    if (allSelected()) {
        _selected.clear();
    } else {
        for (const AudiobookDownloadChapter &chapter : _chapters) _selected.insert(chapter.id);
    }
    Q_EMIT changed();
}

void AudiobookChapterPickerModel::submit() {
    QList<AudiobookDownloadChapter> chosen;
    // Walking _chapters puts the order into chapter sequence; _selected is a set and has no order
    // of its own. Ids that match no loaded chapter are left out.
    for (const AudiobookDownloadChapter &chapter : _chapters)
        if (_selected.contains(chapter.id)) chosen.append(chapter);
    if (chosen.isEmpty() || _submitting) return;
    _submitting = true;
    Q_EMIT changed();
    _submit(this, _book, chosen, _source, _quality);
}

// Sends all chosen chapters in a single request. If the picker closes meanwhile, the request still
// runs to its end, but neither a message nor queued() follows.
QCoro::Task<void> AudiobookChapterPickerModel::_submit(QPointer<AudiobookChapterPickerModel> self,
                                                       AudiobookDownloadBook book, QList<AudiobookDownloadChapter> chapters,
                                                       QString source, QString quality) {
    auto api = ProviderContainer::instance().read(audiobookDownloadApiProvider);
    std::exception_ptr failure;
    try {
        if (!api) throw std::runtime_error("no download API");
        auto enqueue = api->enqueue(book, chapters, source, quality);
        co_await std::move(enqueue);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before the outcome is told, so that after a failure submit() works again with the
    // same selection; queued() is emitted only after a success.
    self->_submitting = false;
    Q_EMIT self->changed();
    if (failure) {
        Q_EMIT self->messageRequested(catalogText("audiobookScreens.downloadEnqueueFailed",
                                                  {{QStringLiteral("error"), Rules::failureText(failure)}}));
        co_return;
    }
    Q_EMIT self->queued();
}

}  // namespace moravine
