/*
 * Turns the audiobook player's state into values for a page and the page's actions into calls on
 * the player controller. Getters read through state(), which falls back to an idle state without a
 * controller, so they need no null check of their own. The controller's stateChanged is passed on
 * as changed(), the signal that makes property bindings read again. Actions start a coroutine
 * without waiting for it, so its failures can only be logged. A coroutine may still be running
 * when the page has gone; the bookmark one therefore works on copied values and a guarded pointer.
 */
#include "features/audiobooks/presentation/audiobook_player_page_model.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_page_providers.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_screen_rules.h"
#include "features/player/presentation/player_display_format.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <algorithm>

namespace moravine {

namespace {

using Rules = AudiobookScreenRules;

// Flattens the optional fields: an absent text becomes an empty string and an absent duration 0,
// so a reader of the map cannot tell "unknown" from "empty".
QVariantMap trackMap(const Track &track) {
    return {{QStringLiteral("id"), track.id},
            {QStringLiteral("title"), track.title},
            {QStringLiteral("artist"), track.artist.value_or(QString())},
            {QStringLiteral("album"), track.album.value_or(QString())},
            {QStringLiteral("durationSeconds"), track.durationSeconds.value_or(0)},
            {QStringLiteral("artworkUrl"), track.artworkUrl.value_or(QString())}};
}

// Runs a player operation; a failure is logged (the player publishes its own errors).
QCoro::Task<void> audiobookPlayerPageModelRun(QCoro::Task<void> operation, QString action) {
    try {
        // Awaiting inside the try is what brings an exception of the operation here. The callers
        // drop the task they get back, so nobody else would see it.
        co_await std::move(operation);
    } catch (...) {
        DiagLog::warn(QStringLiteral("audiobooks"), action, {}, DiagError(std::current_exception()));
    }
}

}  // namespace

// The controller is read once and kept for the life of the model. It may be null, which is why
// each action tests it.
AudiobookPlayerPageModel::AudiobookPlayerPageModel(QObject *parent)
    : QObject(parent), _player(ProviderContainer::instance().read(audiobookPlayerProvider)) {
    // A signal connected to a signal: no slot is needed, and Qt removes the connection when either
    // object is destroyed.
    if (_player) connect(_player.get(), &AudiobookPlayerController::stateChanged, this, &AudiobookPlayerPageModel::changed);
    auto &container = ProviderContainer::instance();
    // Sets the starting value without emitting changed(). A null read leaves the member's default,
    // true.
    if (auto chips = container.read(showPlaybackInfoChipsProvider)) _showChips = *chips;
    // The callback captures this, so the subscription is kept in a member and shares the lifetime
    // of the model.
    _chips = container.listen<bool>(showPlaybackInfoChipsProvider, [this](const std::shared_ptr<bool> &value) {
        // A null value shows the chips, in line with the default of the member.
        _showChips = value ? *value : true;
        Q_EMIT changed();
    });
}

AudiobookPlayerPageModel::~AudiobookPlayerPageModel() = default;

// The idle state is static because a reference is returned; a local one would be gone before the
// caller could read it.
const AudiobookPlaybackState &AudiobookPlayerPageModel::state() const {
    static const AudiobookPlaybackState idle;
    return _player ? _player->state() : idle;
}

// Asks for a current chapter, not just a loaded detail. bookId() and bookTitle() test the detail
// alone, so they can have a value while this is false.
bool AudiobookPlayerPageModel::hasBook() const { return state().chapter() != nullptr; }

QString AudiobookPlayerPageModel::bookId() const { return state().detail ? state().detail->book.id : QString(); }

QString AudiobookPlayerPageModel::bookTitle() const { return state().detail ? state().detail->book.title : QString(); }

QString AudiobookPlayerPageModel::chapterTitle() const {
    const AudiobookChapter *chapter = state().chapter();
    return chapter ? chapter->title : QString();
}

QString AudiobookPlayerPageModel::chapterLine() const {
    if (!hasBook()) return {};
    // The index counts from 0 and the text from 1: index 4 of 12 chapters gives n = 5 and count =
    // 12.
    return AppLocalizations::of().text(QStringLiteral("audiobookScreens.chapterOf"),
                                       {{QStringLiteral("n"), state().chapterIndex + 1},
                                        {QStringLiteral("count"), chapterCount()}});
}

int AudiobookPlayerPageModel::chapterCount() const {
    return state().detail ? int(state().detail->chapters.size()) : 0;
}

QString AudiobookPlayerPageModel::coverUrl() const {
    if (!state().detail) return {};
    return Rules::coverUrl(Rules::currentBaseUrl(), state().detail->book);
}

QString AudiobookPlayerPageModel::coverKey() const {
    return state().detail ? Rules::coverKey(state().detail->book) : QString();
}

QString AudiobookPlayerPageModel::rateText() const { return Rules::rateLabel(state().rate); }

// Cuts down to whole seconds, so 12900 ms gives 12. Negative values give 0.
int AudiobookPlayerPageModel::skipIntroSeconds() const {
    return int(std::max<qint64>(0, state().effectiveIntroSkipMs / 1000));
}

int AudiobookPlayerPageModel::skipOutroSeconds() const {
    return int(std::max<qint64>(0, state().effectiveOutroSkipMs / 1000));
}

bool AudiobookPlayerPageModel::canNext() const {
    // The size is made an int before 1 is taken off, so an empty list compares with -1 and index 0
    // has no next chapter.
    return state().detail && state().chapterIndex < int(state().detail->chapters.size()) - 1;
}

// Does not look at _showChips: the texts are built even while showInfoChips() is false.
QStringList AudiobookPlayerPageModel::chipTexts() const {
    const AudiobookPlaybackState &s = state();
    PlaybackInfoChipInput input;
    input.audioFormat = s.audioFormat;
    input.sampleRateHz = s.sampleRateHz;
    input.bitrateKbps = s.bitrateKbps;
    input.isTranscoding = s.isTranscoding;
    input.buffer = std::chrono::milliseconds(s.chapterBufferMs());
    return playbackInfoChipTexts(input);
}

bool AudiobookPlayerPageModel::showInfoChips() const { return _showChips; }

QStringList AudiobookPlayerPageModel::chapterTitles() const {
    QStringList titles;
    if (state().detail) {
        for (const AudiobookChapter &chapter : state().detail->chapters) titles.append(chapter.title);
    }
    return titles;
}

// A plain call, not a property: a binding does not follow changed() through it, so the page has to
// call it again when the chapter or the query changes.
QVariantList AudiobookPlayerPageModel::chapterRows(const QString &query) const {
    QVariantList rows;
    if (!state().detail) return rows;
    const QList<AudiobookChapter> &chapters = state().detail->chapters;
    const AppLocalizations &l10n = AppLocalizations::of();
    // These are indexes into the full chapter list, not row numbers. A filtered row therefore
    // still carries the index that openChapter() needs.
    for (int index : Rules::filterChapters(chapters, query)) {
        const AudiobookChapter &chapter = chapters.at(index);
        // Only "extra" is told apart; any other kind, an empty one included, is labelled as main.
        const QString kind = chapter.chapterKind == QLatin1String("extra")
                                 ? l10n.text(QStringLiteral("audiobookScreens.kindExtra"))
                                 : l10n.text(QStringLiteral("audiobookScreens.kindMain"));
        rows.append(QVariantMap{{QStringLiteral("index"), index},
                                {QStringLiteral("number"), index + 1},
                                {QStringLiteral("title"), chapter.title},
                                {QStringLiteral("subtitle"),
                                 kind + QStringLiteral(" · ") + Rules::duration(Rules::chapterLengthMs(chapter))},
                                {QStringLiteral("current"), index == state().chapterIndex}});
    }
    return rows;
}

QVariantMap AudiobookPlayerPageModel::markerWeights() const {
    // At least 1, so that an unknown length of 0 does not become a divisor.
    const qint64 max = std::max<qint64>(state().chapterDurationMs(), 1);
    const Rules::MarkerWeights w = Rules::markerWeights(state().effectiveIntroSkipMs, state().effectiveOutroSkipMs, max);
    return {{QStringLiteral("intro"), w.intro}, {QStringLiteral("gap"), w.gap}, {QStringLiteral("outro"), w.outro}};
}

QString AudiobookPlayerPageModel::formatDuration(double ms) const { return Rules::duration(qint64(ms)); }

QString AudiobookPlayerPageModel::rateLabel(double rate) const { return Rules::rateLabel(rate); }

double AudiobookPlayerPageModel::sliderValue(double dragMs, bool dragging, double positionMs, double lengthMs) const {
    // A QML caller has no optional to pass, so the flag says whether dragMs counts. Without it
    // dragMs is ignored, whatever it holds.
    const std::optional<qint64> drag = dragging ? std::optional<qint64>(qint64(dragMs)) : std::nullopt;
    return double(Rules::sliderValue(drag, qint64(positionMs), qint64(lengthMs)));
}

void AudiobookPlayerPageModel::togglePlayback() {
    if (_player) audiobookPlayerPageModelRun(_player->togglePlayback(), QStringLiteral("toggle_failed"));
}

void AudiobookPlayerPageModel::previous() {
    if (_player) audiobookPlayerPageModelRun(_player->previous(), QStringLiteral("previous_failed"));
}

void AudiobookPlayerPageModel::next() {
    if (_player) audiobookPlayerPageModelRun(_player->next(), QStringLiteral("next_failed"));
}

// The step is handed on as it is; unlike seekAtDragEnd(), nothing here limits it to the chapter.
void AudiobookPlayerPageModel::skip(double deltaMs) {
    if (_player) audiobookPlayerPageModelRun(_player->seekBy(std::chrono::milliseconds(qint64(deltaMs))), QStringLiteral("skip_failed"));
}

void AudiobookPlayerPageModel::seekAtDragEnd(double value) {
    if (!_player) return;
    // Limited to the chapter length at the moment of release: 95000 in a chapter of 90000 ms seeks
    // to 90000.
    const qint64 target = Rules::dragEndTarget(value, state().chapterDurationMs());
    audiobookPlayerPageModelRun(_player->seek(std::chrono::milliseconds(target)), QStringLiteral("seek_failed"));
}

void AudiobookPlayerPageModel::setRate(double rate) {
    if (_player) audiobookPlayerPageModelRun(_player->setRate(rate), QStringLiteral("set_rate_failed"));
}

void AudiobookPlayerPageModel::openChapter(int index) {
    if (!_player || !state().detail) return;
    // Opens the loaded book again at another chapter. The index counts in the full list, as in
    // chapterRows().
    audiobookPlayerPageModelRun(_player->open(*state().detail, index, std::nullopt, true), QStringLiteral("open_chapter_failed"));
}

void AudiobookPlayerPageModel::replaySkippedIntro() {
    if (_player) audiobookPlayerPageModelRun(_player->replaySkippedIntro(), QStringLiteral("replay_intro_failed"));
}

void AudiobookPlayerPageModel::dismissSkippedNotice() {
    if (_player) _player->dismissSkippedNotice();
}

void AudiobookPlayerPageModel::addBookmark() {
    const AudiobookChapter *chapter = state().chapter();
    if (!_player || !chapter) return;
    // Both positions are taken now, so playback that goes on during the request does not move the
    // bookmark. The absolute one is sent, the chapter one only appears in the message. Reading
    // detail relies on a chapter never existing without one.
    _bookmark(this, _player, state().detail->book.id, chapter->trackId, state().absolutePositionMs,
              state().chapterPositionMs());
}

// Static, with parameters by value: they live in the coroutine frame, so nothing before the check
// of self touches the page object.
QCoro::Task<void> AudiobookPlayerPageModel::_bookmark(QPointer<AudiobookPlayerPageModel> self,
                                                      std::shared_ptr<AudiobookPlayerController>, QString bookId,
                                                      QString trackId, qint64 absoluteMs, qint64 chapterMs) {
    auto api = ProviderContainer::instance().read(audiobookApiProvider);
    if (!api) co_return;
    try {
        auto create = api->createBookmark(bookId, trackId, absoluteMs);
        co_await std::move(create);
    } catch (...) {
        // No message: the bookmark was not added.
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("bookmark_create_failed"),
                      {{QStringLiteral("book_id"), bookId}}, DiagError(std::current_exception()));
        // Leaves before the invalidation below: after a failure the lists have nothing new to
        // read.
        co_return;
    }
    // The lists that show bookmarks read them again, whether or not the page
    // is still open.
    ProviderContainer::instance().invalidate(audiobookBookmarksProvider(bookId));
    ProviderContainer::instance().invalidate(audiobookUserBookmarksProvider);
    // The page can be destroyed during the await, and the QPointer is null then. The check has to
    // come after the await and before the signals.
    if (!self) co_return;
    Q_EMIT self->bookmarkAdded(bookId);
    Q_EMIT self->messageRequested(AppLocalizations::of().text(QStringLiteral("audiobookScreens.bookmarkAdded"),
                                                              {{QStringLiteral("time"), Rules::duration(chapterMs)}}));
}

QVariantMap AudiobookPlayerPageModel::castRequest() const {
    if (!hasBook()) return {};
    const AudiobookDetail &detail = *state().detail;
    // One track for each chapter, in chapter order, so the chapter index is also the queue index.
    const QList<Track> queue = Rules::chapterTracks(detail);
    QVariantList queueMaps;
    for (const Track &track : queue) queueMaps.append(trackMap(track));
    // The clamp needs a queue that is not empty, or its upper bound would be -1. hasBook() above
    // covers that, since a current chapter means at least one track.
    const int index = std::clamp(state().chapterIndex, 0, int(queue.size()) - 1);
    return {{QStringLiteral("track"), trackMap(queue.at(index))},
            {QStringLiteral("queue"), queueMaps},
            {QStringLiteral("queueIndex"), index}};
}

}  // namespace moravine
