#pragma once
// The host side of the tray lyric, on "com.moravine.player/taskbar_lyrics":
// a system tray icon that shows the current lyric line (its tooltip) and,
// drawn into the icon, how far the line has been sung. The app pushes the
// line with its syllable timings, the playback position and the style; the
// plug-in extrapolates the position between reports and redraws about 60
// times a second while a word-timed line plays. A click on the icon and
// its context menu (previous, play or pause, next, close) send
// "taskbarCommand" back to the app. The app gives the menu's texts in its
// UI language ("setMenuTexts"); until it does the menu reads the
// catalogue's tray texts in the active language.
//
// Where the desktop runs a status notifier watcher with a host registered
// (the D-Bus trays of most Linux desktops), the lyric is a status notifier
// item of our own (status_notifier_item.h): the line is the item's text
// label, which hosts that show text beside an icon put in the bar, sized by
// a label guide as wide as the line in the chosen font (14 units more than
// the line, at least 60 and at most 320; 80 while there is no line), cut
// with an ellipsis beyond that; the icon is a note whose fill shows how far
// the line is sung; the tooltip holds the line, escaped, since such hosts
// read markup in it; the menu is offered over com.canonical.dbusmenu. Every
// status then says "canShowLabel" true.
//
// Elsewhere (an XEmbed tray, or no watcher) it is Qt's tray icon, which has
// no text label beside it. Where that tray says it gives the icon room for
// a line (at least 60 pixels wide and a line of the chosen font high) the
// line itself is drawn into the icon picture, in the base colour with the
// highlight sweeping over it; elsewhere, and wherever the tray does not say
// how large it shows the icon, the icon is the note and the line is only
// the tooltip, and "canShowLabel" says false. That tooltip is the line as
// plain text: markup in a lyric is never read as rich text.
//
// A tray needs a tray host on the desktop (a panel or dock that shows
// status icons). Without one the plug-in still stores what it is given,
// every status says "available" false and "isVisible" false, and switching
// the lyric on answers the error "unsupported" instead of pretending to
// show it.

#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"

#include <QColor>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace moravine {

struct TaskbarLyricSyllable {
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
};

// What the desktop's tray host tells: whether one runs, and where it shows
// the icon (an empty rectangle when it does not say). Qt's answers unless
// another host is given.
struct TrayHost {
    std::function<bool()> available;
    std::function<QRect(const QSystemTrayIcon &)> iconGeometry;
    // The bus where a status notifier watcher is looked for; the session
    // bus unless given.
    std::optional<QDBusConnection> statusNotifierBus;
};

class StatusNotifierItem;

class TaskbarLyricsPlugin : public QObject {
    Q_OBJECT
public:
    static const QString channelName;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TaskbarLyricsPlugin(BinaryMessenger *messenger, Clock clock = {}, TrayHost trayHost = {});
    ~TaskbarLyricsPlugin() override;

    // A tray host runs and this is the widget application.
    static bool isTrayAvailable();
    // Where each syllable starts in `text` (UTF-16 offsets), searching on
    // from the end of the previous match.
    static QList<qsizetype> resolveOffsets(const QString &text, const QList<TaskbarLyricSyllable> &syllables);
    // ARGB to colour; an alpha of 0 reads as opaque.
    static QColor color(quint32 argb);

    bool isShown() const { return _trayIcon != nullptr || _statusNotifier != nullptr; }
    // The lyric is shown as a status notifier item of our own (not Qt's icon).
    bool showsStatusNotifier() const { return _statusNotifier != nullptr; }
    const StatusNotifierItem *statusNotifier() const { return _statusNotifier.get(); }
    bool isPlaying() const { return _isPlaying; }
    const QString &text() const { return _text; }
    double fillProgress() const { return _fillProgress; }
    const QColor &highlightColor() const { return _highlightColor; }
    double fontSize() const { return _fontSize; }
    bool followTheme() const { return _followTheme; }
    bool isAnimating() const { return _animationTimer.isActive(); }
    qint64 effectivePositionMs() const;
    // The fill for the current position (also when no icon is shown).
    double progressNow() const;
    // The context menu's entries as they would show now.
    QList<QAction *> menuActions() const;
    // The icon picture for the current line and fill, `size` pixels (the
    // tray's icon size).
    QImage iconImage(QSize size) const;
    // Whether a line in `fontSize` points fits an icon of `size` pixels.
    static bool labelFits(QSize size, double fontSize);
    // The line is drawn into the icon (not only the tooltip).
    bool showsLabel() const;
    // The picture and tooltip handed to the tray icon now (empty while none
    // is shown).
    QImage shownIconImage() const;
    QString shownToolTip() const;
    // The text colour of the line outside the highlight.
    QColor baseColor() const;
    // `text` as a tooltip that a tray host guessing the format shows as
    // plain text, markup and entities included.
    static QString plainToolTip(const QString &text);
    // `text` as a tooltip for a host that always reads markup in it.
    static QString markupToolTip(const QString &text);
    // The status notifier item's label and label guide for `text` in
    // `fontSize` points.
    static std::pair<QString, QString> statusLabel(const QString &text, double fontSize);

protected:
    // A change of the desktop's palette (light to dark or back) redraws
    // the shown icon in the new base colour.
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void forgetStatusNotifierHost();

private:
    void handle(const MethodCall &call, const MethodResult &result);
    QCborMap status(const QString &message) const;
    void setEnabled(bool enabled);
    void setLyricLine(const QString &text, const QList<TaskbarLyricSyllable> &syllables);
    void applyStyle();
    void refreshFrame(bool force);
    void updateAnimationTimer();
    void disposeStatusItem();
    void sendCommand(const QString &command);
    void updateMenuTexts();
    void setMenuTexts(const QCborMap &texts);
    bool trayAvailable() const;
    // A status notifier watcher with a host runs (asked once, then followed).
    bool statusNotifierHost() const;
    QDBusConnection statusNotifierBus() const;
    void watchStatusNotifierWatcher() const;
    bool showStatusNotifier();
    void updateStatusNotifierText();
    void popUpMenu(QPoint at);
    // The size the tray host shows the icon at; empty when it does not say.
    QSize reportedIconSize() const;
    void repaintIcon();
    QImage noteImage(QSize size) const;

    QPointer<BinaryMessenger> _messenger;
    Clock _clock;
    TrayHost _trayHost;
    std::unique_ptr<QSystemTrayIcon> _trayIcon;
    std::unique_ptr<StatusNotifierItem> _statusNotifier;
    mutable std::optional<bool> _statusNotifierHost;
    mutable QDBusServiceWatcher *_watcherWatch = nullptr;
    std::unique_ptr<QMenu> _menu;
    QList<QAction *> _actions;  // owned by this object
    QString _playText;
    QString _pauseText;
    QString _text;
    QList<TaskbarLyricSyllable> _syllables;
    QList<qsizetype> _syllableOffsets;
    qint64 _positionMs = 0;
    std::chrono::steady_clock::time_point _anchor;
    bool _isPlaying = false;
    QColor _highlightColor = QColor::fromRgbF(0.31f, 0.76f, 0.97f, 1.0f);
    double _fontSize = 13;
    bool _followTheme = true;
    double _fillProgress = 0;
    // The fill as last drawn into the icon, in pixels of the icon.
    int _drawnFill = -1;
    QTimer _animationTimer;
};

}  // namespace moravine
