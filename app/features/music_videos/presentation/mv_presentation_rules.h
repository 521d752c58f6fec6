#pragma once
// The music-video screens' rules that need no view: cover URLs and times,
// the song-and-video hand-off plan, the player page's gestures and its
// lyrics preview, the library grid's columns, the library filter and the
// lines the cards, candidates and linked songs show.
//
//   musicVideoCoverUrl("http://nas:8080//", "a b")   // .../api/v1/mv/a%20b/cover?size=512&access_token=...
//   formatMvDuration(3725s)                           // "1:02:05"
//   MvGestureTracker g; g.start(size, point, volume, dim, positionMs); g.update(point);

#include "library/domain/music_video.h"
#include "features/music_videos/domain/mv_admin_records.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace moravine {

// ---- cards ---------------------------------------------------------------------

// <base>/api/v1/mv/<id>/cover with "size" and the media token; the text of
// the path alone when it does not parse as a URL.
QString musicVideoCoverUrl(const QString &baseUrl, const QString &mvId, int size = 512);
// "0:05", "4:05", "1:02:05".
QString formatMvDuration(std::chrono::milliseconds duration);
// The active server's address, or the build's default while none is loaded.
QString mvServerBaseUrl();

// What a card shows of a video (texts in the current language).
QVariantMap mvCardData(const MusicVideo &video, const QString &baseUrl);
// The title, or the generic name of a music video when it is empty.
QString mvDisplayTitle(const MusicVideo &video);
// A portrait video (narrower than high, both sides known) gets a 3:4 frame.
bool mvIsPortrait(const MusicVideo &video);

// ---- hand-off ----------------------------------------------------------------------

struct MvHandoffPlan {
    std::chrono::milliseconds position{0};  // where the video starts
    bool pauseMusic = true;
    bool resumeMusic = false;  // the song was playing
};

// The sync offset is taken and changes nothing.
MvHandoffPlan planMvHandoff(bool songPlaying, std::chrono::milliseconds songPosition, qint64 syncOffsetMs);

// ---- player page ----------------------------------------------------------------------

// The top bar's second line: trimmed artist, resolution badge, trimmed
// version tag, the non-empty ones joined by " · ".
QString mvPlayerSubtitleLine(const MusicVideo &video);
// Only streams that are vocal or backing tracks count; chips show with two
// or more of them.
QList<MusicVideoAudioStream> mvRoleStreams(const QList<MusicVideoAudioStream> &streams);
// The first two kept lines of a subtitle text (cue numbers, timing lines,
// "[" lines and blank lines dropped), joined by "\n".
QString mvLyricsPreview(const std::optional<QString> &text);

// A drag over the player's picture: horizontal seeks (the full width moves
// 120 s), vertical in the left half sets the volume, in the right half the
// dimming (85 % of the height spans each range).
class MvGestureTracker {
public:
    enum class Mode { undecided, horizontalSeek, verticalVolume, verticalDim };
    struct Action {
        enum class Kind { none, seekRelative, volume, dim } kind = Kind::none;
        double value = 0;  // whole seconds, or the new volume / dim level
    };
    static constexpr double maxDim = 0.92;

    void start(QSizeF stageSize, QPointF point, double volume, double dim, qint64 positionMs);
    Action update(QPointF point);
    void end() { _mode = Mode::undecided; }

    Mode mode() const { return _mode; }
    qint64 positionAtStart() const { return _positionMs; }

private:
    Mode _mode = Mode::undecided;
    QPointF _start;
    QSizeF _size;
    bool _leftHalf = true;
    double _volume = 1;
    double _dim = 0;
    qint64 _positionMs = 0;
};

// "Volume 50%", "Brightness 8%" (the remaining brightness), "Forward 10s" /
// "Back 3s", in the active language.
QString mvVolumeHint(double volume);
QString mvDimHint(double dim);
QString mvSeekHint(qint64 fromMs, qint64 toMs);

// ---- library view -----------------------------------------------------------------------

struct MvGridLayout {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    static constexpr double inset = 16, topInset = 12, bottomInset = 24, rowSpacing = 14, columnSpacing = 12,
                            minTileWidth = 180;
};
MvGridLayout mvGridLayout(double sectionWidth);

struct MvLibraryFilter {
    bool ktvOnly = false;
    bool unlinkedOnly = false;

    MusicVideoQuery toQuery(const std::optional<QString> &libraryId, const std::optional<QString> &search) const;
};

// ---- manage sheet -----------------------------------------------------------------------

QString mvCandidateDetailLine(const MvCandidate &candidate);   // artist · album · year
QString mvCandidateSourceLine(const MvCandidate &candidate);   // provider · 86%
QString mvLinkDetailLine(const MvLinkedTrack &link);           // artist · Default · Linked manually
// The year field's trimmed text as a whole number, or none.
std::optional<int> mvParseYear(const QString &text);

}  // namespace moravine
