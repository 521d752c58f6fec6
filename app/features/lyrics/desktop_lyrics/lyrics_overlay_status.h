#pragma once
// What the desktop lyric panel answers: its status after every call, its
// capability, and the word frame the panel controller sends whole.

#include "features/lyrics/domain/lyrics_overlay_platform.h"

#include <QCborMap>
#include <QString>

#include <optional>

namespace moravine {

// In this order (names are the wire form).
enum class LyricsOverlayState {
    unsupported,
    permissionGranted,
    permissionDenied,
    permissionRequestOpened,
    notificationPermissionDenied,
    showRequested,
    visible,
    updated,
    hidden,
    disposed,
    error,
};

enum class LyricsTextAlignment { left, center, right, split };

QString lyricsOverlayPlatformName(LyricsOverlayPlatform platform);
std::optional<LyricsOverlayPlatform> lyricsOverlayPlatformFromName(const QString &name);
QString lyricsOverlayStateName(LyricsOverlayState state);
std::optional<LyricsOverlayState> lyricsOverlayStateFromName(const QString &name);
QString lyricsTextAlignmentName(LyricsTextAlignment alignment);

struct LyricsOverlayStatus {
    LyricsOverlayPlatform platform = LyricsOverlayPlatform::macos;
    LyricsOverlayState state = LyricsOverlayState::error;
    bool canDrawOverlays = false;
    bool canPostNotifications = false;
    bool isVisible = false;
    QString message;

    bool isSuccess() const;

    // The client's own failure status.
    static LyricsOverlayStatus error(const QString &message);
    // Reads a status reply; throws LyricsOverlayReplyError when "platform",
    // "state" or "message" is present with a type other than text.
    static LyricsOverlayStatus fromNativeMap(const QCborMap &map);

    bool operator==(const LyricsOverlayStatus &other) const = default;
};

class LyricsOverlayReplyError : public std::exception {
public:
    explicit LyricsOverlayReplyError(QString text) : _text(std::move(text)), _utf8(_text.toUtf8()) {}
    const char *what() const noexcept override { return _utf8.constData(); }
    const QString &text() const { return _text; }

private:
    QString _text;
    QByteArray _utf8;
};

struct LyricsOverlayCapability {
    LyricsOverlayPlatform platform = LyricsOverlayPlatform::macos;
    bool supportsSystemOverlay = false;
    bool supportsTransparentWindow = false;
    bool supportsClickThrough = false;
    bool supportsLockPosition = false;
    bool requiresRuntimePermission = false;
    // False when no host answered with a readable capability (no host, a
    // failed call, an unreadable reply or one from another platform).
    bool hostAnswered = true;

    // Every flag off and no answer from the host.
    static LyricsOverlayCapability unavailable() {
        LyricsOverlayCapability capability;
        capability.hostAnswered = false;
        return capability;
    }
    bool operator==(const LyricsOverlayCapability &other) const = default;
};

struct DesktopLyricsWordFrame {
    QString text;
    QString secondaryText;
    qint64 baseColor = 0xFFFFFFFF;
    qint64 wordColor = 0xFF4FC3F7;
    double progress = 0;
    int completedTextEnd = 0;
    int activeTextStart = 0;
    int activeTextEnd = 0;
    double activeProgress = 0;
    bool leftToRightFill = false;

    QCborMap toNativeMap() const;
    bool operator==(const DesktopLyricsWordFrame &other) const = default;
};

}  // namespace moravine
