#pragma once
// The host side of the floating desktop lyric panel, on the channel
// "com.moravine.player/desktop_lyrics": a frameless, transparent tool window
// that stays above ordinary windows on every desktop and never takes the
// focus, showing what LyricsOverlayView draws. The app asks for the
// capability and the status, pushes the style, sends lines or word frames,
// and hides, releases, locks and unlocks the panel. Every known method is
// answered with a status map; bad arguments set the state "error" and come
// back in that map, never as a channel error.
//
// Unlocked, the panel can be dragged; its top-left corner is remembered in
// the settings ("moravine.desktop_lyrics.origin", "x,y" in global logical
// pixels) and a new panel opens there, moved back into the available area
// of a present screen when that corner lies outside every screen (a monitor
// was unplugged) or the panel would stick out. Locked, the panel lets every
// click through to the windows below (Qt::WindowTransparentForInput).
//
// Where the display cannot show such a window at all (no windowing system,
// e.g. the offscreen platform) the panel answers "unsupported"; without a
// compositing manager it is drawn but its transparency is not, which the
// capability and the status message say.

#include "desktop_lyrics/lyrics_overlay_view.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QRasterWindow>

#include <memory>
#include <optional>

namespace moravine {

class DesktopLyricsWindowPlugin;

// The panel window; paints through the plug-in's view.
class DesktopLyricsPanel : public QRasterWindow {
    Q_OBJECT
public:
    explicit DesktopLyricsPanel(LyricsOverlayView *view);
    void detachView() { _view = nullptr; }
    // Applies the lock: click-through when locked.
    void setLocked(bool locked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LyricsOverlayView *_view;
};

class DesktopLyricsWindowPlugin : public QObject {
    Q_OBJECT
public:
    static const QString channelName;
    static const QString originKey;

    explicit DesktopLyricsWindowPlugin(BinaryMessenger *messenger);
    ~DesktopLyricsWindowPlugin() override;

    const LyricsOverlayView &overlayView() const { return _view; }
    DesktopLyricsPanel *panel() const { return _panel.get(); }
    const QString &state() const { return _state; }

    // Whether this display can show the panel at all, and whether it shows
    // its transparency (a compositing manager runs).
    static bool canDrawOverlays();
    static bool supportsTransparency();

    // The saved origin in its text form; none when absent or unreadable.
    static std::optional<QPointF> parseOrigin(const QString &text);
    static QString formatOrigin(QPointF origin);
    // `origin` moved so that a `size` panel lies inside the available area
    // of the screen under it, or of the primary screen when none is.
    static QPointF clampedToScreens(QPointF origin, QSizeF size);
    // Where a panel of `size` first opens on the visible area `screen`:
    // centred, its bottom edge 16 % of the visible height above the visible
    // bottom, when none of the windows in `avoid` (the app's own windows) is
    // in the way; else just below them, else just above them, else at the
    // bottom edge.
    static QPointF defaultOrigin(QRectF screen, QSizeF size, const QList<QRectF> &avoid);

private:
    void handle(const MethodCall &call, const MethodResult &result);
    QCborMap capability() const;
    QCborMap status(const QString &message) const;
    QCborMap fail(const QString &message);
    void ensurePanel();
    void applyLayout();
    void resetOrigin();
    void disposePanel();
    std::optional<QPointF> savedOrigin() const;
    void rememberOrigin(QPointF origin);
    QRectF visibleFrame() const;
    void dragged(QPointF delta);

    QPointer<BinaryMessenger> _messenger;
    LyricsOverlayView _view;
    std::unique_ptr<DesktopLyricsPanel> _panel;
    bool _placed = false;
    QString _state = QStringLiteral("permissionGranted");
    QString _layoutKey;
};

}  // namespace moravine
