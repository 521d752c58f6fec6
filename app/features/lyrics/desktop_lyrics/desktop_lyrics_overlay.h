#pragma once
// The app's end of the desktop lyric panel channel
// ("com.moravine.player/desktop_lyrics"). Every operation but the capability
// query answers with a status and never throws: a missing host, an error
// reply, an unreadable reply or one from another platform all come back as
// an `error` status whose message names the method. The client keeps no
// state; the panel controller decides what to send and when.

#include "core/providers/provider.h"
#include "features/lyrics/desktop_lyrics/lyrics_overlay_status.h"

#include <QCborMap>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace moravine {

class BinaryMessenger;

class DesktopLyricsOverlay {
public:
    virtual ~DesktopLyricsOverlay() = default;

    virtual QCoro::Task<LyricsOverlayCapability> getCapability() = 0;
    virtual QCoro::Task<LyricsOverlayStatus> getStatus() = 0;
    virtual QCoro::Task<LyricsOverlayStatus> requestPermission() = 0;
    virtual QCoro::Task<LyricsOverlayStatus> configure(bool resetPosition, LyricsTextAlignment alignment,
                                                       qint64 textColor, double backgroundOpacity,
                                                       double fontSize) = 0;
    virtual QCoro::Task<LyricsOverlayStatus> show(QString text) = 0;
    virtual QCoro::Task<LyricsOverlayStatus> update(QString text) = 0;
    virtual QCoro::Task<LyricsOverlayStatus> updateWordByWord(DesktopLyricsWordFrame frame) = 0;
    virtual QCoro::Task<LyricsOverlayStatus> setLocked(bool locked) = 0;
    virtual QCoro::Task<LyricsOverlayStatus> hide() = 0;
    virtual QCoro::Task<LyricsOverlayStatus> dispose() = 0;
};

// The channel client (the host program draws the panel).
class MacosLyricsOverlay : public DesktopLyricsOverlay {
public:
    static const QString channelName;

    // `messenger` is the app's end of the embedding; null means no host.
    explicit MacosLyricsOverlay(BinaryMessenger *messenger);

    QCoro::Task<LyricsOverlayCapability> getCapability() override;
    QCoro::Task<LyricsOverlayStatus> getStatus() override;
    QCoro::Task<LyricsOverlayStatus> requestPermission() override;
    QCoro::Task<LyricsOverlayStatus> configure(bool resetPosition, LyricsTextAlignment alignment, qint64 textColor,
                                               double backgroundOpacity, double fontSize) override;
    QCoro::Task<LyricsOverlayStatus> show(QString text) override;
    QCoro::Task<LyricsOverlayStatus> update(QString text) override;
    QCoro::Task<LyricsOverlayStatus> updateWordByWord(DesktopLyricsWordFrame frame) override;
    QCoro::Task<LyricsOverlayStatus> setLocked(bool locked) override;
    QCoro::Task<LyricsOverlayStatus> hide() override;
    QCoro::Task<LyricsOverlayStatus> dispose() override;

    // The style checks made before "configure" is sent; the failing
    // status, or none when the values may be sent.
    static std::optional<LyricsOverlayStatus> checkStyle(qint64 textColor, double backgroundOpacity,
                                                         double fontSize);

private:
    QCoro::Task<LyricsOverlayStatus> _invokeStatus(QString method, QCborMap arguments);

    QPointer<BinaryMessenger> _messenger;
};

// Plain provider: one client for the app's life; hidden-and-released
// ("dispose", not awaited) when torn down.
extern const Provider<DesktopLyricsOverlay> desktopLyricsOverlayProvider;

}  // namespace moravine
