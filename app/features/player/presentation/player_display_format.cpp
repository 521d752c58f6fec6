/*
 * Turns playback data into the short localized texts of the player, and builds and resizes artwork
 * addresses. Nothing is cached between calls apart from a constant list of lossless extensions;
 * texts come from the current localizations each time. The sleep timer hint derives its wording
 * from the same end time that nextSleepTimerEndAt returns, and the transcoding test combines the
 * forced, enabled and per-network settings into one answer.
 */
#include "features/player/presentation/player_display_format.h"

#include "core/config/server_config.h"
#include "core/network/media_access_token.h"
#include "l10n/app_localizations.h"

#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace moravine {

namespace {

QString tr(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

std::optional<QString> formatSampleRate(std::optional<int> hz) {
    if (!hz || *hz <= 0) return std::nullopt;
    const double khz = double(*hz) / 1000.0;
    // Whole kilohertz drop the decimal: 48000 gives "48 kHz", while 44100 gives "44.1 kHz".
    if (*hz % 1000 == 0) return QString::number(*hz / 1000) + QStringLiteral(" kHz");
    return QString::number(khz, 'f', 1) + QStringLiteral(" kHz");
}

QString formatChipDuration(std::chrono::milliseconds duration) {
    // The upper limit of 359,999 s is 99:59:59, which keeps the hours to two digits. Negative
    // durations become 00:00, and minutes are padded here, so 65 s reads "01:05".
    const qint64 seconds = std::clamp<qint64>(duration.count() / 1000, 0, 359'999);
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h > 0) return QString::number(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
    return twoDigits(m) + u':' + twoDigits(s);
}

// The chips have a fixed order: speaker, format, sample rate, bitrate, buffer, play mode. Format
// and play mode are always present; the others appear only when their value is usable.
QStringList playbackInfoChipTexts(const PlaybackInfoChipInput &input) {
    QStringList chips;
    if (input.xiaoAiActive) {
        if (input.xiaoAiDeviceName && !input.xiaoAiDeviceName->isEmpty())
            chips << tr("playerBar.xiaoAiNamed", {{QStringLiteral("name"), *input.xiaoAiDeviceName}});
        else
            chips << tr("playerBar.xiaoAiSpeaker");
    }
    const QString format = input.audioFormat ? input.audioFormat->trimmed() : QString();
    // The capitals apply to the localized fallback for an unknown format too.
    chips << (format.isEmpty() ? tr("playerBar.unknownFormat") : format).toUpper();
    if (auto rate = formatSampleRate(input.sampleRateHz)) chips << *rate;
    // The finite check comes before the rounding because converting NaN or infinity to an integer
    // is undefined in C++.
    if (input.bitrateKbps && std::isfinite(*input.bitrateKbps) && *input.bitrateKbps > 0)
        chips << QString::number(qint64(std::round(*input.bitrateKbps))) + QStringLiteral(" kbps");
    if (input.buffer.count() > 0)
        chips << tr("playerBar.cacheChip", {{QStringLiteral("time"), formatChipDuration(input.buffer)}});
    chips << (input.isTranscoding ? tr("playerBar.transcodingChip") : tr("playerBar.directPlayChip"));
    return chips;
}

QString formatSleepTimerRemaining(std::chrono::milliseconds remaining) {
    const qint64 seconds = std::max<qint64>(0, remaining.count() / 1000);
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h > 0) return QString::number(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
    return QString::number(m) + u':' + twoDigits(s);
}

QDateTime nextSleepTimerEndAt(QTime time, const QDateTime &now) {
    QDateTime end(now.date(), QTime(time.hour(), time.minute(), 0), now.timeSpec());
    // A time equal to now also moves to the next day. At 22:30:20 a choice of 22:30 has already
    // passed its zeroed seconds, so it means tomorrow.
    if (end <= now) end = end.addSecs(24 * 60 * 60);
    return end;
}

QString sleepTimerEndTimeHint(QTime time, const QDateTime &now) {
    const QDateTime end = nextSleepTimerEndAt(time, now);
    // Adding 59 before dividing rounds up to whole minutes: from 22:00:30 to 22:30:00 is 1770 s,
    // and 1829 / 60 gives 30 rather than 29.
    const qint64 lead = (now.secsTo(end) + 59) / 60;
    const qint64 hours = lead / 60, minutes = lead % 60;
    const AppLocalizations &l10n = AppLocalizations::of();
    QString span;
    if (hours == 0) {
        span = l10n.text(QStringLiteral("playerBar.sleepLeadMinutes"), {{QStringLiteral("minutes"), minutes}});
    } else if (minutes == 0) {
        span = l10n.text(QStringLiteral("playerBar.sleepLeadHours"), {{QStringLiteral("hours"), hours}});
    } else {
        span = l10n.text(QStringLiteral("playerBar.sleepLeadHoursMinutes"),
                         {{QStringLiteral("hours"), hours}, {QStringLiteral("minutes"), minutes}});
    }
    // The wording depends on the date, not on the length of the wait: at 23:50 a choice of 00:10
    // is tomorrow although it is 20 minutes away.
    const bool tomorrow = end.date() != now.date();
    const QString clock = twoDigits(time.hour()) + u':' + twoDigits(time.minute());
    return l10n.text(tomorrow ? QStringLiteral("playerBar.sleepEndsTomorrowAt") : QStringLiteral("playerBar.sleepEndsAt"),
                     {{QStringLiteral("time"), clock}, {QStringLiteral("span"), span}});
}

// The order is a contract: PlaybackQualityModel shows rows in this order and applies a preset by
// its index. The format and the bitrate text are what it saves and later compares to find the
// selected row.
QList<QualityPreset> qualityPresets() {
    const AppLocalizations &l10n = AppLocalizations::of();
    const auto t = [&l10n](const char *key) { return l10n.text(QString::fromLatin1(key)); };
    return {
        {PlaybackTranscodingFormat::mp3, QStringLiteral("320k"), QStringLiteral("MP3"), QStringLiteral("320 kbps"),
         t("playerBar.presetMp3Description"), t("playerBar.presetMp3Badge")},
        {PlaybackTranscodingFormat::aac, QStringLiteral("256k"), QStringLiteral("AAC"), QStringLiteral("256 kbps"),
         t("playerBar.presetAacDescription"), t("playerBar.presetAacBadge")},
        {PlaybackTranscodingFormat::opus, QStringLiteral("160k"), QStringLiteral("OPUS"), QStringLiteral("160 kbps"),
         t("playerBar.presetOpusDescription"), t("playerBar.presetOpusBadge")},
        {PlaybackTranscodingFormat::wav, QStringLiteral("192k"), QStringLiteral("PCM"), t("playerBar.presetPcmQuality"),
         t("playerBar.presetPcmDescription"), t("playerBar.presetPcmBadge")},
    };
}

QString qualitySourceRowTitle(const std::optional<QString> &extension) {
    static const QStringList lossless{"flac", "wav", "wv", "ape", "aiff", "aif", "alac", "tta", "dsf", "dff"};
    // Case, surrounding space and dots are removed before the lookup, so ".FLAC" matches "flac".
    // An extension that is only dots ends up empty and gets the generic badge.
    const QString ext = extension ? extension->trimmed().toLower().remove(u'.') : QString();
    const AppLocalizations &l10n = AppLocalizations::of();
    if (ext.isEmpty()) return l10n.text(QStringLiteral("playerBar.sourceBadge"));
    // An extension outside the list gets the "original" wording; both texts carry the extension in
    // capitals.
    return l10n.text(lossless.contains(ext) ? QStringLiteral("playerBar.sourceLossless")
                                            : QStringLiteral("playerBar.sourceOriginal"),
                     {{QStringLiteral("format"), ext.toUpper()}});
}

bool isTranscodingInEffect(const PlaybackTranscodingSettings &settings, bool isLan) {
    // Tested first because it overrides both the enabled switch and the network strategy.
    if (settings.forceDirect) return false;
    const PlaybackStrategy strategy = isLan ? settings.lanStrategy : settings.wanStrategy;
    // Either source is enough: with enabled off and only wanStrategy set to transcode, the result
    // is true away from the LAN and false on it.
    return settings.enabled || strategy == PlaybackStrategy::transcode;
}

QString buildArtworkUrl(const QString &baseUrl, const QString &trackId) {
    QUrl uri;
    try {
        // The track id is passed as a path segment of its own. A std::exception from building the
        // address becomes an empty string, so callers need no try.
        uri = buildServerUri(baseUrl, {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"), trackId,
                                       QStringLiteral("artwork")});
    } catch (const std::exception &) {
        // An address that does not parse has no artwork.
        return {};
    }
    return appendMediaAccessToken(uri).toString(QUrl::FullyEncoded);
}

QString artworkVariantUrl(const QString &url, int size) {
    const QUrl uri(url, QUrl::StrictMode);
    // An empty or invalid URL, or a size below 1, returns the input text untouched.
    if (!uri.isValid() || url.isEmpty() || size < 1) return url;
    QUrlQuery query(uri);
    // Existing sizes are removed first so that repeated calls leave one: a query of size=64&v=2
    // with size 300 becomes v=2&size=300.
    query.removeAllQueryItems(QStringLiteral("size"));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    QUrl copy = uri;
    copy.setQuery(query);
    return copy.toString(QUrl::FullyEncoded);
}

}  // namespace moravine
