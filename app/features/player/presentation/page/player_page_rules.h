#pragma once
// The arithmetic of the full player page, kept apart from its views so that
// it can be checked on its own: which layout a space gets, the swipe and
// dismiss thresholds of the portrait stage, the small text formats and the
// artwork request URL of the player's covers.
//
//   PlayerPageRules::layoutFor(960, 700, false)          // "desktop"
//   PlayerPageRules::swipeTarget(2, -100, 0, 390)         // 3
//   PlayerPageRules::dragDismissCloses(0, 150, 0.612, 844) // true

#include <QString>

#include <chrono>
#include <optional>

namespace moravine::PlayerPageRules {

// "driving" when driving mode is on, else "desktop" from 960 units of width,
// else "landscape" when wider than high, else "portrait" (a square included).
QString layoutFor(double width, double height, bool drivingMode);

// Below 1 MiB whole kilobytes ("2 KB"), else megabytes with one decimal
// ("5.2 MB"), halves away from zero; empty for none or zero.
QString formatBytes(qint64 bytes);

// The audio format trimmed and in capitals; none when absent or blank.
std::optional<QString> formatLabel(const std::optional<QString> &audioFormat);

// m:ss under an hour, h:mm:ss from an hour (whole seconds, truncated).
QString formatPlaybackTime(std::chrono::milliseconds time);

// ---- the portrait stage --------------------------------------------------------
// A horizontal swipe commits from this many units: 18 % of the page width,
// clamped to 48..88.
double swipeDistanceThreshold(double pageWidth);
// A fling commits from this speed (units per second), either way.
inline constexpr double kSwipeFlingVelocity = 420;
// The page a horizontal drag settles on: the drag's direction when it is
// long enough, else the fling's when it is fast enough, else the start page.
// `dx` and `velocity` are rightward positive; a rightward swipe goes to the
// page on the left. Pages 0..3.
int swipeTarget(int startPage, double dx, double velocity, double pageWidth);

// The drag that dismisses: max(18 % of the screen height, 90).
double dismissDistance(double screenHeight);
// A downward drag's dismiss progress: distance / dismiss distance x 0.62,
// clamped to 0..0.72.
double dragDismissProgress(double distance, double screenHeight);
// A pulled list's progress: pull / dismiss distance, clamped to 0..0.72.
double scrollDismissProgress(double pull, double screenHeight);
// Whether a released drag closes the player: a downward fling of 700 or
// more, or the dismiss distance reached, or a progress of at least 0.5.
bool dragDismissCloses(double downwardVelocity, double distance, double progress, double screenHeight);
// A vertical drag starting this far below the stage's top is no dismiss.
inline constexpr double kDismissStartLimit = 0.6;

// The dismiss shell's look at progress p: the eased part e (1 from p = 0.72
// on) and the tail t beyond 0.72.
double dismissEase(double progress);
double dismissTail(double progress);

// ---- desktop stage -------------------------------------------------------------
// The artwork side of the desktop stage in a box of that size: the smaller
// side, clamped to [240 (180 when the box is under 420 high), 510].
double desktopArtworkSide(double width, double height);

// ---- artwork -------------------------------------------------------------------
// Whether the media token may travel to `url`: only to the active server
// endpoint (same scheme, host and port as `activeBaseUrl`).
bool mediaTokenAllowedFor(const QString &url, const QString &activeBaseUrl);
// What the player's artwork asks the artwork cache for: a URL of the active
// server gets the current media token, any other keeps its query as it is;
// then the "size" parameter is set. A "file" URL comes back unchanged.
QString artworkRequestUrl(const QString &url, int pixelSize, const QString &activeBaseUrl);
// The hue (0..359) of the artwork's accent colour: the sum of the id's code
// points modulo 360.
int artworkAccentHue(const QString &trackId);
// The fallback's letter: the trimmed title's first character in capitals, or
// a note for a blank title.
QString artworkInitial(const QString &title);

}  // namespace moravine::PlayerPageRules
