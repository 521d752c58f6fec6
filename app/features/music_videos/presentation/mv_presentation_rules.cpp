/*
 * Turns music-video data, sizes and drags into the strings, numbers and small plans that the
 * screens show or carry out. Most functions are plain calculations on their arguments; the server
 * address comes from the shared configuration, and the texts from the language catalogue. Card
 * data is gathered from the title, cover, duration and shape helpers, while the detail lines share
 * one joiner that leaves out empty parts. Only the gesture tracker keeps state between calls:
 * start() records the baseline that every later update() measures from.
 */
#include "features/music_videos/presentation/mv_presentation_rules.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QStringList>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

QString trimmed(const std::optional<QString> &value) { return value ? value->trimmed() : QString(); }

// Empty parts are dropped before joining so no separator is left dangling: "A", "", "B" gives "A ·
// B", and all-empty input gives an empty string.
QString joinDots(const QStringList &parts) {
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty()) kept << part;
    return kept.join(QStringLiteral(" · "));
}

// A sign is accepted, but digits too long for 64 bits fail the conversion and so count as text.
bool isWholeInteger(const QString &line) {
    bool ok = false;
    line.toLongLong(&ok);
    return ok;
}

}  // namespace

QString musicVideoCoverUrl(const QString &baseUrl, const QString &mvId, int size) {
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Encoding also escapes "/" and "?", so an id holding them stays a single path segment.
    const QString path = base + QStringLiteral("/api/v1/mv/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(mvId)) + QStringLiteral("/cover");
    QUrl url(path, QUrl::StrictMode);
    if (!url.isValid()) return path;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("size"));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    url.setQuery(query);
    // The token goes on after setQuery(), which replaces the whole query and would otherwise drop
    // it.
    return appendMediaAccessToken(url).toString(QUrl::FullyEncoded);
}

QString formatMvDuration(std::chrono::milliseconds duration) {
    // Part seconds are cut off, not rounded, and negative durations become 0: 59,999 ms shows as
    // "0:59".
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = total / 3600, minutes = (total / 60) % 60, seconds = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
    return QString::number(minutes) + QLatin1Char(':') + two(seconds);
}

QString mvServerBaseUrl() {
    const auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    if (config && config->current()) return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

QString mvDisplayTitle(const MusicVideo &video) {
    return video.title.isEmpty() ? catalogText("mv.musicVideo") : video.title;
}

bool mvIsPortrait(const MusicVideo &video) {
    // An unknown side counts as 0 and makes the video landscape, which also keeps the division
    // below from a zero height. A square one, at exactly 1.0, is not portrait either.
    const int w = video.width.value_or(0), h = video.height.value_or(0);
    if (w < 1 || h < 1) return false;
    return double(w) / double(h) < 1.0;
}

QVariantMap mvCardData(const MusicVideo &video, const QString &baseUrl) {
    // Trimmed first, so an artist of blanks alone also gets the unknown-artist text.
    const QString artist = trimmed(video.artist);
    const auto duration = video.duration();
    return {
        {QStringLiteral("mvId"), video.mvId},
        {QStringLiteral("title"), mvDisplayTitle(video)},
        {QStringLiteral("artist"), artist.isEmpty() ? catalogText("mv.unknownArtist") : artist},
        {QStringLiteral("coverUrl"), musicVideoCoverUrl(baseUrl, video.mvId, 512)},
        {QStringLiteral("ktv"), video.hasKtvDualTrack},
        {QStringLiteral("resolution"), video.resolutionBadge()},
        {QStringLiteral("versionTag"), trimmed(video.versionTag)},
        {QStringLiteral("durationText"), duration ? formatMvDuration(*duration) : QString()},
        {QStringLiteral("portrait"), mvIsPortrait(video)},
    };
}

MvHandoffPlan planMvHandoff(bool songPlaying, std::chrono::milliseconds songPosition, qint64 syncOffsetMs) {
    Q_UNUSED(syncOffsetMs);
    MvHandoffPlan plan;
    plan.position = songPosition;
    // Set even when the song is already paused; resumeMusic alone remembers whether it was
    // playing.
    plan.pauseMusic = true;
    plan.resumeMusic = songPlaying;
    return plan;
}

QString mvPlayerSubtitleLine(const MusicVideo &video) {
    return joinDots({trimmed(video.artist), video.resolutionBadge(), trimmed(video.versionTag)});
}

QList<MusicVideoAudioStream> mvRoleStreams(const QList<MusicVideoAudioStream> &streams) {
    QList<MusicVideoAudioStream> kept;
    for (const MusicVideoAudioStream &stream : streams)
        if (stream.isOriginal() || stream.isAccompaniment()) kept << stream;
    return kept;
}

QString mvLyricsPreview(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return {};
    QStringList kept;
    for (const QString &raw : text->split(QLatin1Char('\n'))) {
        // Trimming also removes the "\r" of Windows line ends, which would make a cue number or
        // blank line look different. From "1", a "-->" line and "Hello", only "Hello" is kept.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')) || line.contains(QLatin1String("-->")) ||
            isWholeInteger(line))
            continue;
        kept << line;
        if (kept.size() == 2) break;
    }
    return kept.join(QLatin1Char('\n'));
}

void MvGestureTracker::start(QSizeF stageSize, QPointF point, double volume, double dim, qint64 positionMs) {
    // An invalid size becomes 0 by 0, for which update() reports no action.
    _size = stageSize.isValid() ? stageSize : QSizeF(0, 0);
    _start = point;
    // The half is fixed where the drag begins, so crossing the middle later does not switch
    // between volume and dimming.
    _leftHalf = point.x() < _size.width() / 2;
    _volume = volume;
    _dim = dim;
    _positionMs = positionMs;
    _mode = Mode::undecided;
}

MvGestureTracker::Action MvGestureTracker::update(QPointF point) {
    Action action;
    if (_size.width() <= 0 || _size.height() <= 0) return action;
    const QPointF offset = point - _start;
    // The direction is chosen once and kept until end() or the next start(). A sideways lead wins
    // at once, while a vertical drag must pass 8 units; until then nothing is reported.
    if (_mode == Mode::undecided) {
        if (std::abs(offset.x()) > std::abs(offset.y()))
            _mode = Mode::horizontalSeek;
        else if (std::abs(offset.y()) > 8)
            _mode = _leftHalf ? Mode::verticalVolume : Mode::verticalDim;
        else
            return action;
    }
    const double scale = 0.85 * _size.height();
    switch (_mode) {
    case Mode::horizontalSeek: {
        // Measured from the start point, not the last update: 100 of 1200 units gives 10 s. Under
        // one second the action stays none.
        const double seconds = _size.width() > 0 ? offset.x() / _size.width() * 120.0 : 0.0;
        if (std::abs(seconds) >= 1) {
            action.kind = Action::Kind::seekRelative;
            action.value = std::round(seconds);
        }
        break;
    }
    case Mode::verticalVolume:
        action.kind = Action::Kind::volume;
        // Upward offsets are negative, hence the minus. At height 400 the scale is 340, so
        // dragging up 170 from volume 0.3 gives 0.8.
        action.value = std::clamp(_volume - offset.y() / scale, 0.0, 1.0);
        break;
    case Mode::verticalDim:
        action.kind = Action::Kind::dim;
        // Here dragging down raises the dimming, up to maxDim, so the picture never goes fully
        // black.
        action.value = std::clamp(_dim + offset.y() / scale, 0.0, maxDim);
        break;
    case Mode::undecided:
        break;
    }
    return action;
}

QString mvVolumeHint(double volume) {
    return AppLocalizations::of().text(QStringLiteral("mv.volumeHint"),
                                 {{QStringLiteral("percent"), qRound(std::clamp(volume, 0.0, 1.0) * 100)}});
}

QString mvDimHint(double dim) {
    // Dimming is turned into remaining brightness: 0.25 shows as 75, and the cap keeps the figure
    // from falling below 8.
    return AppLocalizations::of().text(
        QStringLiteral("mv.brightnessHint"),
        {{QStringLiteral("percent"), qRound((1 - std::clamp(dim, 0.0, MvGestureTracker::maxDim)) * 100)}});
}

QString mvSeekHint(qint64 fromMs, qint64 toMs) {
    // Whole seconds only, with the direction told by the text: 10,000 to 6,500 ms is 3 s back.
    // Equal positions read as forward 0.
    const qint64 seconds = std::abs(toMs - fromMs) / 1000;
    return AppLocalizations::of().text(toMs < fromMs ? QStringLiteral("mv.rewindHint") : QStringLiteral("mv.forwardHint"),
                                       {{QStringLiteral("seconds"), seconds}});
}

MvGridLayout mvGridLayout(double sectionWidth) {
    MvGridLayout layout;
    const double w = std::max(0.0, sectionWidth - 2 * MvGridLayout::inset);
    // A width of 1000 leaves 968 inside the insets, which gives 5 columns. The four gaps then
    // leave tiles 184 wide, and the height is 193.6 * 9 / 16 + 62, about 170.9. The lower limit of
    // one column keeps the divisions below from zero.
    layout.columns = std::clamp(int(std::floor(w / MvGridLayout::minTileWidth)), 1, 6);
    layout.tileWidth = std::max(0.0, (w - (layout.columns - 1) * MvGridLayout::columnSpacing) / layout.columns);
    layout.tileHeight = (w / layout.columns) * 9.0 / 16.0 + 62.0;
    return layout;
}

MusicVideoQuery MvLibraryFilter::toQuery(const std::optional<QString> &libraryId,
                                         const std::optional<QString> &search) const {
    MusicVideoQuery query;
    query.libraryId = libraryId;
    query.query = search;
    query.ktvOnly = ktvOnly;
    query.unlinkedOnly = unlinkedOnly;
    // The order is fixed here and does not depend on the filter.
    query.sort = QStringLiteral("added_desc");
    return query;
}

QString mvCandidateDetailLine(const MvCandidate &candidate) {
    // A year of 0 counts as unknown and is left out.
    return joinDots({candidate.artist, candidate.album, candidate.year ? QString::number(candidate.year) : QString()});
}

QString mvCandidateSourceLine(const MvCandidate &candidate) {
    // Confidence is taken as a fraction: 0.86 shows as 86%.
    return candidate.provider + QStringLiteral(" · ") + QString::number(qRound(candidate.confidence * 100)) +
           QLatin1Char('%');
}

QString mvLinkDetailLine(const MvLinkedTrack &link) {
    return joinDots({link.track ? link.track->artist : QString(),
                     link.isPrimary ? catalogText("mv.default") : QString(),
                     link.isManual() ? catalogText("mv.linkedManually") : QString()});
}

std::optional<int> mvParseYear(const QString &text) {
    bool ok = false;
    // Blank text, "19a" and numbers beyond the int range give none; a whole number that parses is
    // accepted without a range check.
    const int year = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return year;
}

}  // namespace moravine
