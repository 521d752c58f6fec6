#pragma once
// TimedLyricsModel: the cues of one track's lyrics as list rows, the cue
// active at the music player's position (with the track's lyric offset),
// and a tap's seek, for QML.
//
//   TimedLyricsModel { id: cues; trackId: page.shownTrackId; content: page.content }
//   ListView { model: cues; currentIndex: cues.activeIndex }
//   onClicked: cues.seekToRow(index)
//
// Roles: line (the cue's first line, a lyricLine), firstText, otherLines
// (the further lines joined by "\n"), fullText, timed, timeMs, lineEndMs
// (when the first line's window ends: the next cue's time, or this cue's
// time + 4 s for the last). activeIndex changes only when another cue
// becomes active; timelinePositionMs changes with every position report
// (only the active row should read it). Lyrics without any time have the
// first cue active, or none with `untimedFirstActive` false. New content
// whose cues have the same texts and times as before keeps the rows
// (cuesReplaced is not emitted; only the rows' lines are told of it).
// While `held` (the view cannot be seen), activeIndex, timelinePositionMs
// and playing stand still: position reports change nothing a view binds
// to. Let go, they take the player's state at once.

#include "features/lyrics/presentation/lyrics_sources.h"
#include "features/lyrics/presentation/word_by_word_lyrics_text.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class TimedLyricsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(int count READ count NOTIFY contentChanged)
    Q_PROPERTY(bool hasCues READ hasCues NOTIFY contentChanged)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY activeIndexChanged)
    Q_PROPERTY(double timelinePositionMs READ timelinePositionMs NOTIFY timelinePositionChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int offsetMs READ offsetMs NOTIFY offsetChanged)
    Q_PROPERTY(bool untimedFirstActive READ untimedFirstActive WRITE setUntimedFirstActive NOTIFY untimedFirstActiveChanged)
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)

public:
    enum Role { LineRole = Qt::UserRole + 1, FirstTextRole, OtherLinesRole, FullTextRole, TimedRole, TimeMsRole, LineEndMsRole };

    explicit TimedLyricsModel(QObject *parent = nullptr);

    QString trackId() const { return _source->trackId(); }
    void setTrackId(const QString &trackId);
    QString content() const { return _content; }
    void setContent(const QString &content);
    int count() const { return int(_lyrics.cues().size()); }
    bool hasCues() const { return !_lyrics.cues().isEmpty(); }
    int activeIndex() const { return std::max(-1, _activeIndex); }
    double timelinePositionMs() const { return _timelinePositionMs; }
    bool playing() const { return _playing; }
    int offsetMs() const { return int(_source->offset().count()); }
    bool untimedFirstActive() const { return _untimedFirstActive; }
    void setUntimedFirstActive(bool active);
    bool held() const { return _held; }
    void setHeld(bool held);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The active cue at a playback position with an offset (-1: none);
    // lyrics without any time give 0, or -1 without `untimedFirst`.
    static int activeIndexAt(const ParsedLyrics &lyrics, std::chrono::milliseconds position, std::chrono::milliseconds offset,
                             bool untimedFirst = true);
    // Both have as many cues, each with the same text and time.
    static bool sameCues(const ParsedLyrics &a, const ParsedLyrics &b);
    // When the first line of cue `index` ends.
    static std::chrono::milliseconds lineEndOf(const ParsedLyrics &lyrics, int index);
    // Where a tap on a cue at `cueTime` seeks: never below zero.
    static std::chrono::milliseconds seekTargetFor(std::chrono::milliseconds cueTime, std::chrono::milliseconds offset);

    // Seeks the player to a timed row (the offset taken into account);
    // untimed rows do nothing.
    Q_INVOKABLE void seekToRow(int row);
    // The roles of one row as a map (empty for a row out of range).
    Q_INVOKABLE QVariantMap cueAt(int row) const;
    // The active cue at the player's position now, or -1.
    Q_INVOKABLE int currentActiveIndex() const;

Q_SIGNALS:
    void trackIdChanged();
    void contentChanged();
    // The rows were replaced by other cues (not emitted for the same cues).
    void cuesReplaced();
    void untimedFirstActiveChanged();
    void heldChanged();
    void activeIndexChanged();
    void timelinePositionChanged();
    void playingChanged();
    void offsetChanged();

private:
    void _refreshPosition();

    TrackLyricsSource *_source;
    PlayerFollower *_player;
    QString _content;
    ParsedLyrics _lyrics;
    int _activeIndex = -1;
    double _timelinePositionMs = 0;
    bool _playing = false;
    bool _untimedFirstActive = true;
    bool _held = false;
};

}  // namespace moravine
