/*
 * These free functions turn sizes, drag measurements, times and track data into the values the
 * player page shows. The drag figures build on one another: the dismiss distance scales both
 * progress values and also takes part in the decision to close, and the ease and tail then split
 * that progress at 0.72. An artwork request passes through a chain of steps in which the check of
 * scheme, host and port decides whether the media token is refreshed before the size is set.
 */
#include "features/player/presentation/page/player_page_rules.h"

#include "core/network/media_access_token.h"
#include "features/player/presentation/player_display_format.h"

#include <QEasingCurve>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace moravine::PlayerPageRules {

QString layoutFor(double width, double height, bool drivingMode) {
    if (drivingMode) return QStringLiteral("driving");
    // The width test comes before the comparison with the height, so a space of 1000 by 1200 is
    // still "desktop".
    if (width >= 960) return QStringLiteral("desktop");
    if (width > height) return QStringLiteral("landscape");
    return QStringLiteral("portrait");
}

QString formatBytes(qint64 bytes) {
    if (bytes <= 0) return {};
    // The unit is chosen before rounding, so 1,048,575 bytes reads "1024 KB", while 1536 bytes
    // gives 1.5 and rounds to "2 KB".
    if (bytes < 1048576) return QString::number(qint64(std::round(double(bytes) / 1024.0))) + QStringLiteral(" KB");
    // One decimal, halves away from zero (QString::number rounds halves to even).
    const double tenths = std::round(double(bytes) / 1048576.0 * 10.0);
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" MB");
}

std::optional<QString> formatLabel(const std::optional<QString> &audioFormat) {
    if (!audioFormat) return std::nullopt;
    const QString trimmed = audioFormat->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed.toUpper();
}

QString formatPlaybackTime(std::chrono::milliseconds time) {
    // Negative times show as 0:00. 3,725,900 ms truncates to 3725 s, which splits into 1, 2 and 5
    // and reads "1:02:05".
    const qint64 seconds = std::max<qint64>(0, time.count() / 1000);
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h > 0) return QString::number(h) + u':' + two(m) + u':' + two(s);
    return QString::number(m) + u':' + two(s);
}

double swipeDistanceThreshold(double pageWidth) { return std::clamp(0.18 * pageWidth, 48.0, 88.0); }

int swipeTarget(int startPage, double dx, double velocity, double pageWidth) {
    int direction = 0;
    // Distance outranks speed: a drag long enough to the left counts as leftward even if it ends
    // in a fast fling to the right.
    if (std::abs(dx) >= swipeDistanceThreshold(pageWidth))
        direction = dx > 0 ? 1 : -1;
    else if (std::abs(velocity) >= kSwipeFlingVelocity)
        direction = velocity > 0 ? 1 : -1;
    if (direction == 0) return startPage;
    // The sign flips because a rightward drag goes to a lower page number. The clamp keeps a swipe
    // outward from page 0 or 3 on that page.
    return std::clamp(startPage - direction, 0, 3);
}

double dismissDistance(double screenHeight) { return std::max(0.18 * screenHeight, 90.0); }

double dragDismissProgress(double distance, double screenHeight) {
    // On a screen 844 high the dismiss distance is 151.92. Dragging exactly that far gives 0.62,
    // and the cap of 0.72 is reached at about 176.
    return std::clamp(std::max(0.0, distance) / dismissDistance(screenHeight) * 0.62, 0.0, 0.72);
}

double scrollDismissProgress(double pull, double screenHeight) {
    return std::clamp(std::max(0.0, pull) / dismissDistance(screenHeight), 0.0, 0.72);
}

bool dragDismissCloses(double downwardVelocity, double distance, double progress, double screenHeight) {
    // With a progress from dragDismissProgress, the 0.5 test is met before the full distance: at
    // height 844 after about 122.5 units instead of 151.92.
    return downwardVelocity >= 700 || distance >= dismissDistance(screenHeight) || progress >= 0.5;
}

double dismissEase(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    static const QEasingCurve curve(QEasingCurve::OutQuad);
    // Dividing by the curve's value at 0.72 (0.9216) stretches the ease to reach 1 there. For p =
    // 0.36 it is 0.5904 / 0.9216, about 0.64.
    return std::clamp(curve.valueForProgress(p) / curve.valueForProgress(0.72), 0.0, 1.0);
}

double dismissTail(double progress) { return std::clamp((std::clamp(progress, 0.0, 1.0) - 0.72) / 0.28, 0.0, 1.0); }

double desktopArtworkSide(double width, double height) {
    const double lower = height >= 420 ? 240 : 180;
    return std::clamp(std::min(width, height), lower, 510.0);
}

namespace {

int effectivePort(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    // Filling in the scheme's default port makes an address with an explicit 443 equal to the same
    // https address without a port.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

}  // namespace

bool mediaTokenAllowedFor(const QString &url, const QString &activeBaseUrl) {
    const QUrl target(url.trimmed(), QUrl::StrictMode);
    const QUrl base(activeBaseUrl.trimmed(), QUrl::StrictMode);
    if (!target.isValid() || !base.isValid() || target.host().isEmpty() || base.host().isEmpty()) return false;
    return target.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && target.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(target) == effectivePort(base);
}

QString artworkRequestUrl(const QString &url, int pixelSize, const QString &activeBaseUrl) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return {};
    const QUrl parsed(trimmed, QUrl::StrictMode);
    if (parsed.isValid() && parsed.scheme() == QLatin1String("file")) return trimmed;
    // A cover on another host (a scraper's, or one the server merely points
    // to) never receives the listener's token; a token that URL carries
    // already is its own business and is left as it is.
    const QString withToken =
        mediaTokenAllowedFor(trimmed, activeBaseUrl) ? refreshMediaAccessTokenUrl(trimmed) : trimmed;
    return artworkVariantUrl(withToken, pixelSize);
}

int artworkAccentHue(const QString &trackId) {
    qint64 sum = 0;
    // Summing code points counts a surrogate pair once. The id "ab" gives 97 + 98 = 195, and an
    // empty id gives 0.
    for (const char32_t cp : trackId.toUcs4()) sum += cp;
    return int(sum % 360);
}

QString artworkInitial(const QString &title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("♪");
    return QString(trimmed.at(0)).toUpper();
}

}  // namespace moravine::PlayerPageRules
