/*
 * Translates between the panel channel's text-keyed maps and the typed overlay values. The name
 * tables serve both directions: an enum value indexes its table to get a name, and a name is
 * searched for to get the value back. fromNativeMap() uses them to read replies, forgiving missing
 * or unknown names but throwing on a text entry of another kind. toNativeMap() covers the outgoing
 * side for word frames.
 */
#include "features/lyrics/desktop_lyrics/lyrics_overlay_status.h"

#include <array>

namespace moravine {

namespace {

// Position i must hold the name of the enumerator with value i: "macos" is at index 1, so that
// enumerator must equal 1. A new enumerator needs its name at the same place, or lookups give a
// wrong name or read past the end. The same holds for the two tables below.
constexpr std::array kPlatformNames{"windows", "macos", "android", "unsupported"};
constexpr std::array kStateNames{"unsupported",      "permissionGranted",
                                 "permissionDenied", "permissionRequestOpened",
                                 "notificationPermissionDenied",
                                 "showRequested",    "visible",
                                 "updated",          "hidden",
                                 "disposed",         "error"};
constexpr std::array kAlignmentNames{"left", "center", "right", "split"};

// A text entry, absent, or a failure of the whole reply.
std::optional<QString> textEntry(const QCborMap &map, const char *key) {
    const QCborValue value = map.value(QLatin1String(key));
    // QCborMap::value() gives undefined for a missing key, so absent and null are treated alike.
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString())
        throw LyricsOverlayReplyError(QStringLiteral("the status entry \"%1\" is not text").arg(QLatin1String(key)));
    return value.toString();
}

// No conversion takes place: 1 or "true" reads as false, so permission and visibility are never
// assumed from a loose value.
bool exactlyTrue(const QCborMap &map, const char *key) { return map.value(QLatin1String(key)).isTrue(); }

}  // namespace

QString lyricsOverlayPlatformName(LyricsOverlayPlatform platform) {
    // The index is not range-checked, so the argument must be a declared enumerator, not a number
    // cast to the enum.
    return QString::fromLatin1(kPlatformNames[std::size_t(platform)]);
}

std::optional<LyricsOverlayPlatform> lyricsOverlayPlatformFromName(const QString &name) {
    // The match is exact and case-sensitive: "macos" gives index 1, "macOS" gives none.
    for (std::size_t i = 0; i < kPlatformNames.size(); ++i)
        if (name == QLatin1String(kPlatformNames[i])) return LyricsOverlayPlatform(i);
    return std::nullopt;
}

QString lyricsOverlayStateName(LyricsOverlayState state) {
    return QString::fromLatin1(kStateNames[std::size_t(state)]);
}

std::optional<LyricsOverlayState> lyricsOverlayStateFromName(const QString &name) {
    for (std::size_t i = 0; i < kStateNames.size(); ++i)
        if (name == QLatin1String(kStateNames[i])) return LyricsOverlayState(i);
    return std::nullopt;
}

QString lyricsTextAlignmentName(LyricsTextAlignment alignment) {
    return QString::fromLatin1(kAlignmentNames[std::size_t(alignment)]);
}

bool LyricsOverlayStatus::isSuccess() const {
    switch (state) {
    case LyricsOverlayState::error:
    case LyricsOverlayState::permissionDenied:
    case LyricsOverlayState::notificationPermissionDenied:
    case LyricsOverlayState::unsupported: return false;
    // Every state not listed above counts as success, including in-between ones such as
    // showRequested and permissionRequestOpened. A new failure state must be added to the list, or
    // judged() will treat it as a success.
    default: return true;
    }
}

LyricsOverlayStatus LyricsOverlayStatus::error(const QString &message) {
    // Only the message is set; state, platform and flags are the type's default member values, so
    // changing those defaults changes what every error status reports.
    LyricsOverlayStatus status;
    status.message = message;
    return status;
}

LyricsOverlayStatus LyricsOverlayStatus::fromNativeMap(const QCborMap &map) {
    // All three texts are read before the status is built, so one of the wrong kind throws and no
    // partly filled status results.
    const auto platform = textEntry(map, "platform");
    const auto state = textEntry(map, "state");
    const auto message = textEntry(map, "message");
    LyricsOverlayStatus status;
    status.platform = platform ? lyricsOverlayPlatformFromName(*platform).value_or(LyricsOverlayPlatform::macos)
                               : LyricsOverlayPlatform::macos;
    // Falls back to error, not to a success: an unknown name such as "Visible" is reported as a
    // failure.
    status.state = state ? lyricsOverlayStateFromName(*state).value_or(LyricsOverlayState::error)
                         : LyricsOverlayState::error;
    status.canDrawOverlays = exactlyTrue(map, "canDrawOverlays");
    status.canPostNotifications = exactlyTrue(map, "canPostNotifications");
    status.isVisible = exactlyTrue(map, "isVisible");
    // Replaces only an absent or null message; an empty text is kept as sent.
    status.message = message.value_or(QStringLiteral("Unknown desktop lyrics overlay status."));
    return status;
}

// Copies the fields one to one without range checks, so the frame must already hold the values
// meant for the panel.
QCborMap DesktopLyricsWordFrame::toNativeMap() const {
    QCborMap map;
    map.insert(QStringLiteral("text"), text);
    map.insert(QStringLiteral("secondaryText"), secondaryText);
    map.insert(QStringLiteral("baseColor"), baseColor);
    map.insert(QStringLiteral("wordColor"), wordColor);
    // The cast makes this a floating-point entry even for whole amounts such as 0 or 1.
    map.insert(QStringLiteral("progress"), double(progress));
    map.insert(QStringLiteral("leftToRightFill"), leftToRightFill);
    map.insert(QStringLiteral("completedTextEnd"), completedTextEnd);
    map.insert(QStringLiteral("activeTextStart"), activeTextStart);
    map.insert(QStringLiteral("activeTextEnd"), activeTextEnd);
    map.insert(QStringLiteral("activeProgress"), double(activeProgress));
    return map;
}

}  // namespace moravine
