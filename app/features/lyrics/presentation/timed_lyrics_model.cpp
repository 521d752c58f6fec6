/*
 * Presents parsed lyrics as list rows and follows the player to tell which row is active. The text
 * comes in through setContent() and is parsed by way of a shared cache, while `_source` is asked
 * only for the track id and its offset. Player reports, offset changes and the setters lead to
 * _refreshPosition(), which works out the playing state, active row and timeline position together
 * and announces those that moved. The static helpers do the time arithmetic on lyrics passed to
 * them and need no player.
 */
#include "features/lyrics/presentation/timed_lyrics_model.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "core/diagnostics/diag_log.h"

#include <QStringList>

namespace moravine {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

TimedLyricsModel::TimedLyricsModel(QObject *parent)
    : QAbstractListModel(parent), _source(new TrackLyricsSource(this)), _player(new PlayerFollower(this)) {
    connect(_player, &PlayerFollower::stateChanged, this, &TimedLyricsModel::_refreshPosition);
    connect(_source, &TrackLyricsSource::offsetChanged, this, [this]() {
        Q_EMIT offsetChanged();
        _refreshPosition();
    });
    // Takes the player's present state, so the first values do not wait for a report.
    _refreshPosition();
}

void TimedLyricsModel::setTrackId(const QString &trackId) {
    if (trackId == _source->trackId()) return;
    // Only the offset is read here; the lyrics come in through `content`.
    _source->setTrackId(trackId);
    Q_EMIT trackIdChanged();
    _refreshPosition();
}

void TimedLyricsModel::setContent(const QString &content) {
    // Content without cues does not take this way out: setting it again resets the model once
    // more.
    if (content == _content && !_lyrics.cues().isEmpty()) return;
    const ParsedLyrics parsed = *ParsedLyricsCache::shared(content);
    // The test for existing cues also keeps index(count() - 1) below from asking for row -1.
    if (!_lyrics.cues().isEmpty() && sameCues(parsed, _lyrics)) {
        // The same cues: the rows stay (and with them the list's scroll);
        // only their lines may carry other word timings.
        _content = content;
        _lyrics = parsed;
        Q_EMIT dataChanged(index(0), index(count() - 1), {LineRole});
        Q_EMIT contentChanged();
        _refreshPosition();
        return;
    }
    // count() reads `_lyrics` directly, so the swap has to lie between the begin and the end of
    // the reset for views to see a consistent number of rows.
    beginResetModel();
    _content = content;
    _lyrics = parsed;
    endResetModel();
    Q_EMIT contentChanged();
    Q_EMIT cuesReplaced();
    // activeIndexAt() gives -1 or a row, so -2 differs from any answer and the signal goes out
    // even if row 0 was active before and is again. Until then, which under a hold means until it
    // is let go, activeIndex() reports -2 as -1.
    _activeIndex = -2;  // announce the index of the new cues
    _refreshPosition();
}

void TimedLyricsModel::setUntimedFirstActive(bool active) {
    if (active == _untimedFirstActive) return;
    _untimedFirstActive = active;
    Q_EMIT untimedFirstActiveChanged();
    _refreshPosition();
}

// Times are optional values: two untimed cues match, a timed and an untimed one do not. Word
// timings are left out of the comparison, which is why setContent() still refreshes the line role.
bool TimedLyricsModel::sameCues(const ParsedLyrics &a, const ParsedLyrics &b) {
    const auto &left = a.cues();
    const auto &right = b.cues();
    if (left.size() != right.size()) return false;
    for (qsizetype i = 0; i < left.size(); ++i)
        if (left.at(i).text() != right.at(i).text() || left.at(i).time != right.at(i).time) return false;
    return true;
}

int TimedLyricsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant TimedLyricsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const LyricCue &cue = _lyrics.cues().at(index.row());
    switch (role) {
    // A cue without lines gives an empty line value, so delegates always get the same type.
    case LineRole: return QVariant::fromValue(LyricLineValue(cue.lines.isEmpty() ? LyricLine() : cue.lines.first()));
    case FirstTextRole: return cue.lines.isEmpty() ? cue.text() : cue.lines.first().text;
    case OtherLinesRole: {
        QStringList rest;
        // Starts at 1 because the first line has its own role; a cue of one line gives an empty
        // string.
        for (qsizetype i = 1; i < cue.lines.size(); ++i) rest.append(cue.lines.at(i).text);
        return rest.join(QLatin1Char('\n'));
    }
    case FullTextRole: return cue.text();
    case TimedRole: return cue.time.has_value();
    // An untimed cue reports -1, since 0 is a valid time.
    case TimeMsRole: return cue.time ? double(duration_cast<milliseconds>(*cue.time).count()) : -1.0;
    case LineEndMsRole: return double(lineEndOf(_lyrics, index.row()).count());
    }
    return {};
}

QHash<int, QByteArray> TimedLyricsModel::roleNames() const {
    return {{LineRole, "line"},         {FirstTextRole, "firstText"}, {OtherLinesRole, "otherLines"},
            {FullTextRole, "fullText"}, {TimedRole, "timed"},         {TimeMsRole, "timeMs"},
            {LineEndMsRole, "lineEndMs"}};
}

int TimedLyricsModel::activeIndexAt(const ParsedLyrics &lyrics, milliseconds position, milliseconds offset,
                                    bool untimedFirst) {
    if (lyrics.cues().isEmpty()) return -1;
    // Lyrics without any time: the first cue stands as the active one, or
    // none.
    const auto index = lyrics.activeCueIndexAt(lyricsTimelinePosition(position, offset));
    // `index` is an optional, so a found cue 0 counts as found and `untimedFirst` matters only
    // when there is none.
    return index ? int(*index) : untimedFirst ? 0 : -1;
}

// With cues at 10 s and 14 s, the first line ends at 14000 ms and the last at 18000 ms. If the
// next cue has no time, the line ends at its own start, which leaves an empty window. A row out of
// range gives 0.
milliseconds TimedLyricsModel::lineEndOf(const ParsedLyrics &lyrics, int index) {
    const auto &cues = lyrics.cues();
    if (index < 0 || index >= cues.size()) return milliseconds(0);
    const auto own = cues.at(index).time;
    if (index + 1 < cues.size()) {
        const auto next = cues.at(index + 1).time;
        if (next) return duration_cast<milliseconds>(*next);
        return own ? duration_cast<milliseconds>(*own) : milliseconds(0);
    }
    return (own ? duration_cast<milliseconds>(*own) : milliseconds(0)) + milliseconds(4000);
}

milliseconds TimedLyricsModel::seekTargetFor(milliseconds cueTime, milliseconds offset) {
    return duration_cast<milliseconds>(playbackPositionForLyricsTimestamp(cueTime, offset));
}

void TimedLyricsModel::setHeld(bool held) {
    if (held == _held) return;
    // The flag changes before the refresh: on taking hold the refresh returns at once, on letting
    // go it catches up with the player.
    _held = held;
    Q_EMIT heldChanged();
    _refreshPosition();
}

void TimedLyricsModel::_refreshPosition() {
    // Content set during a hold still replaces the rows; only the values that follow the player
    // wait.
    if (_held) return;
    const milliseconds offset = _source->offset();
    const milliseconds position = _player->position();
    const double timeline = double(duration_cast<milliseconds>(lyricsTimelinePosition(position, offset)).count());
    const int active = activeIndexAt(_lyrics, position, offset, _untimedFirstActive);
    const bool playing = _player->isPlaying();
    // All three are taken before any is announced: a row made active reads
    // the position it is active at (after a hold, a long way from the last).
    const bool playingMoved = playing != _playing;
    // The comparisons must come before the assignments below. A report within the same cue usually
    // moves the timeline alone, so the row binding stays quiet.
    const bool activeMoved = active != _activeIndex;
    const bool timelineMoved = timeline != _timelinePositionMs;
    _playing = playing;
    _activeIndex = active;
    _timelinePositionMs = timeline;
    if (playingMoved) Q_EMIT playingChanged();
    if (activeMoved) Q_EMIT activeIndexChanged();
    if (timelineMoved) Q_EMIT timelinePositionChanged();
}

namespace {
// A free function, not a member: it owns a share of the player during the seek and never touches
// the model, which may be gone by then. A failed seek is logged and goes no further, as nobody
// awaits this task.
QCoro::Task<void> seekPlayer(std::shared_ptr<PlayerController> player, milliseconds target) {
    try {
        auto task = player->seek(target);
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("lyrics_seek_failed"), {}, std::current_exception());
    }
}
}  // namespace

void TimedLyricsModel::seekToRow(int row) {
    if (row < 0 || row >= count()) return;
    const auto time = _lyrics.cues().at(row).time;
    if (!time || !_player->player()) return;
    seekPlayer(_player->player(), seekTargetFor(duration_cast<milliseconds>(*time), _source->offset()));
}

QVariantMap TimedLyricsModel::cueAt(int row) const {
    if (row < 0 || row >= count()) return {};
    QVariantMap map;
    // Goes by roleNames(), so a role added there appears in the map under its QML name without a
    // change here.
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return map;
}

// Asks the player directly and not `_activeIndex`, so the answer is current even during a hold.
int TimedLyricsModel::currentActiveIndex() const {
    return activeIndexAt(_lyrics, _player->position(), _source->offset(), _untimedFirstActive);
}

}  // namespace moravine
