#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"

#include "core/providers/app_messenger_provider.h"
#include "core/providers/provider_container.h"
#include "embedding/method_channel.h"

#include <cmath>

namespace moravine {

const QString MacosLyricsOverlay::channelName = QStringLiteral("com.moravine.player/desktop_lyrics");

namespace {

const QString kNotRegistered = QStringLiteral("the native channel is not registered.");

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

// The methods whose success means nothing unless the panel can be drawn.
bool requiresAvailableOverlay(const QString &method) {
    // configure, setLocked, hide and dispose are not listed, so their success stands even when
    // canDrawOverlays is false.
    return method == QLatin1String("getStatus") || method == QLatin1String("requestPermission") ||
           method == QLatin1String("show") || method == QLatin1String("update");
}

LyricsOverlayStatus judged(const QString &method, const LyricsOverlayStatus &status) {
    // fromNativeMap() reads a missing or unknown platform name as macos, so this rejects only a
    // reply that names another known platform. A "windows" reply to show gives "macOS desktop
    // lyrics show returned a windows status."
    if (status.platform != LyricsOverlayPlatform::macos) {
        return LyricsOverlayStatus::error(QStringLiteral("macOS desktop lyrics %1 returned a %2 status.")
                                              .arg(method, lyricsOverlayPlatformName(status.platform)));
    }
    // A show reply with state "visible" but canDrawOverlays false becomes an error here. A
    // permissionDenied reply is no success, so it passes unchanged and the caller still sees the
    // precise state.
    if (requiresAvailableOverlay(method) && status.isSuccess() && !status.canDrawOverlays) {
        // A reply without a message already carries the default text from fromNativeMap(), so the
        // fallback here serves a message that was sent but is blank.
        return LyricsOverlayStatus::error(blank(status.message)
                                              ? QStringLiteral("macOS desktop lyrics overlay is unavailable.")
                                              : status.message);
    }
    return status;
}

// A free coroutine with by-value parameters: its frame owns all it needs across the co_await, so
// the MacosLyricsOverlay may be destroyed while the call is under way.
QCoro::Task<LyricsOverlayStatus> invokeStatusOn(QPointer<BinaryMessenger> messenger, QString method,
                                                QCborMap arguments) {
    // The QPointer reads as null both when no messenger was given and when it has since been
    // destroyed.
    if (!messenger) {
        co_return LyricsOverlayStatus::error(
            QStringLiteral("macOS desktop lyrics %1 is unavailable: %2").arg(method, kNotRegistered));
    }
    try {
        const MethodChannel channel(MacosLyricsOverlay::channelName, messenger.data());
        auto call = channel.invoke(method, QCborValue(arguments));
        const QCborValue reply = co_await std::move(call);
        if (!reply.isMap()) {
            co_return LyricsOverlayStatus::error(
                QStringLiteral("macOS desktop lyrics %1 returned an invalid status.").arg(method));
        }
        // Decoding stays inside the try block because fromNativeMap() throws when a text entry has
        // the wrong kind.
        co_return judged(method, LyricsOverlayStatus::fromNativeMap(reply.toMap()));
    } catch (const MissingPluginException &e) {
        const QString detail = QString::fromUtf8(e.what());
        co_return LyricsOverlayStatus::error(QStringLiteral("macOS desktop lyrics %1 is unavailable: %2")
                                                 .arg(method, blank(detail) ? kNotRegistered : detail));
    } catch (const PlatformException &e) {
        // All three texts go in through one arg() call, so a "%1" inside the native message stays
        // as text instead of being replaced.
        co_return LyricsOverlayStatus::error(
            QStringLiteral("macOS desktop lyrics %1 failed (%2): %3")
                .arg(method, e.code, blank(e.message) ? QStringLiteral("no native error message was provided.")
                                                      : e.message));
    } catch (const std::exception &e) {
        // Must stay the last handler: handlers are tried in order, and this one would take any
        // exception derived from std::exception before a more specific handler could word it.
        co_return LyricsOverlayStatus::error(QStringLiteral("macOS desktop lyrics %1 failed unexpectedly: %2")
                                                 .arg(method, QString::fromUtf8(e.what())));
    }
}

QCoro::Task<LyricsOverlayCapability> capabilityOn(QPointer<BinaryMessenger> messenger) {
    if (!messenger) co_return LyricsOverlayCapability::unavailable();
    try {
        const MethodChannel channel(MacosLyricsOverlay::channelName, messenger.data());
        auto call = channel.invoke(QStringLiteral("getCapability"));
        const QCborValue reply = co_await std::move(call);
        if (!reply.isMap()) co_return LyricsOverlayCapability::unavailable();
        const QCborMap map = reply.toMap();
        // Stricter than fromNativeMap(): a missing platform is refused here instead of being read
        // as macos.
        const QCborValue platform = map.value(QStringLiteral("platform"));
        if (!platform.isString() || platform.toString() != QLatin1String("macos"))
            co_return LyricsOverlayCapability::unavailable();
        // Absent or null notes are accepted. Any other kind but text discards the whole reply,
        // although the text itself is not copied below.
        const QCborValue notes = map.value(QStringLiteral("notes"));
        if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
            co_return LyricsOverlayCapability::unavailable();
        // Only a CBOR true counts; a missing key, the number 1 or the text "true" all read as
        // false, so a feature must be claimed explicitly.
        const auto flag = [&](const char *key) { return map.value(QLatin1String(key)).isTrue(); };
        LyricsOverlayCapability capability;
        capability.platform = LyricsOverlayPlatform::macos;
        capability.supportsSystemOverlay = flag("supportsSystemOverlay");
        capability.supportsTransparentWindow = flag("supportsTransparentWindow");
        capability.supportsClickThrough = flag("supportsClickThrough");
        capability.supportsLockPosition = flag("supportsLockPosition");
        capability.requiresRuntimePermission = flag("requiresRuntimePermission");
        co_return capability;
    } catch (...) {
        // Catches everything, so a caller can await the capability without a handler; the cause is
        // dropped.
        co_return LyricsOverlayCapability::unavailable();
    }
}

// Wraps a status that is already known, so configure() can return a task without being a coroutine
// itself.
QCoro::Task<LyricsOverlayStatus> ready(LyricsOverlayStatus status) { co_return status; }

}  // namespace

// Does not take ownership; the QPointer member turns null when the messenger is destroyed.
MacosLyricsOverlay::MacosLyricsOverlay(BinaryMessenger *messenger) : _messenger(messenger) {}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::_invokeStatus(QString method, QCborMap arguments) {
    // The client holds nothing the call needs after it is sent.
    return invokeStatusOn(_messenger, std::move(method), std::move(arguments));
}

QCoro::Task<LyricsOverlayCapability> MacosLyricsOverlay::getCapability() { return capabilityOn(_messenger); }

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::getStatus() {
    return _invokeStatus(QStringLiteral("getStatus"), {});
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::requestPermission() {
    return _invokeStatus(QStringLiteral("requestPermission"), {});
}

std::optional<LyricsOverlayStatus> MacosLyricsOverlay::checkStyle(qint64 textColor, double backgroundOpacity,
                                                                  double fontSize) {
    // NaN compares false with both bounds and would slip past the range tests alone, hence
    // isfinite(). The bounds 0 and 1 themselves are allowed. The first failing check decides the
    // message, so opacity 2 with font size 10 reports only the opacity.
    if (!std::isfinite(backgroundOpacity) || backgroundOpacity < 0 || backgroundOpacity > 1)
        return LyricsOverlayStatus::error(QStringLiteral("backgroundOpacity must be between 0 and 1."));
    // The 64-bit type lets opaque white, 0xFFFFFFFF = 4294967295, stay positive; in a signed
    // 32-bit integer it would be negative and fail here.
    if (textColor < 0 || textColor > 0xFFFFFFFFLL)
        return LyricsOverlayStatus::error(
            QStringLiteral("textColor must be an ARGB value between 0x00000000 and 0xFFFFFFFF."));
    if (!std::isfinite(fontSize) || fontSize < 14 || fontSize > 36)
        return LyricsOverlayStatus::error(QStringLiteral("fontSize must be between 14 and 36."));
    return std::nullopt;
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::configure(bool resetPosition, LyricsTextAlignment alignment,
                                                               qint64 textColor, double backgroundOpacity,
                                                               double fontSize) {
    // Values out of range never reach the host.
    if (auto failure = checkStyle(textColor, backgroundOpacity, fontSize)) return ready(*failure);
    QCborMap arguments;
    arguments.insert(QStringLiteral("backgroundOpacity"), backgroundOpacity);
    arguments.insert(QStringLiteral("textColor"), textColor);
    arguments.insert(QStringLiteral("fontSize"), fontSize);
    arguments.insert(QStringLiteral("textAlignment"), lyricsTextAlignmentName(alignment));
    arguments.insert(QStringLiteral("resetPosition"), resetPosition);
    return _invokeStatus(QStringLiteral("configure"), arguments);
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::show(QString text) {
    QCborMap arguments;
    arguments.insert(QStringLiteral("text"), text);
    return _invokeStatus(QStringLiteral("show"), arguments);
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::update(QString text) {
    QCborMap arguments;
    arguments.insert(QStringLiteral("text"), text);
    return _invokeStatus(QStringLiteral("update"), arguments);
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::updateWordByWord(DesktopLyricsWordFrame frame) {
    // The frame is converted before the call is sent, so the pending call keeps no reference to
    // it.
    return _invokeStatus(QStringLiteral("updateWordByWord"), frame.toNativeMap());
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::setLocked(bool locked) {
    QCborMap arguments;
    arguments.insert(QStringLiteral("locked"), locked);
    return _invokeStatus(QStringLiteral("setLocked"), arguments);
}

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::hide() { return _invokeStatus(QStringLiteral("hide"), {}); }

QCoro::Task<LyricsOverlayStatus> MacosLyricsOverlay::dispose() {
    // Only sends the message; the client's own state does not change.
    return _invokeStatus(QStringLiteral("dispose"), {});
}

const Provider<DesktopLyricsOverlay> desktopLyricsOverlayProvider(
    QStringLiteral("desktopLyricsOverlayProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<DesktopLyricsOverlay> {
        // The client receives a bare pointer and follows the messenger's lifetime through its
        // QPointer.
        auto overlay = std::make_shared<MacosLyricsOverlay>(ref.watch(appMessengerProvider)->messenger.data());
        // The callback's copy of the shared pointer keeps the client alive until teardown. Nobody
        // awaits the task, so teardown does not wait for the host, and a failure ends as a status
        // that is dropped.
        ref.onDispose([overlay] { [[maybe_unused]] auto released = overlay->dispose(); });
        return overlay;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
