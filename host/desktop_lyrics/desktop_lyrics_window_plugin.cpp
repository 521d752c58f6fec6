/*
 * Takes method calls from the channel, checks their arguments, writes them into the single view
 * the plug-in owns and fits a panel window around what that view measures. The panel is made on
 * demand by applyLayout() and only points at the view, so teardown detaches it first. Mouse events
 * go from the panel into the view and return through onDragged, which moves the window and stores
 * its new corner. Replies are built from the current state, so each branch of handle() changes the
 * state before it calls status().
 */
#include "desktop_lyrics/desktop_lyrics_window_plugin.h"

#include "platform/x11_window_hints.h"

#include <QGuiApplication>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace moravine {

const QString DesktopLyricsWindowPlugin::channelName = QStringLiteral("com.moravine.player/desktop_lyrics");
const QString DesktopLyricsWindowPlugin::originKey = QStringLiteral("moravine.desktop_lyrics.origin");

namespace {

// The frames of the app's own visible windows other than the panel.
QList<QRectF> appWindowFrames() {
    QList<QRectF> frames;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // The panel itself stays on top, so this test also keeps it out of the list; otherwise
        // resetOrigin() would make a visible panel dodge its own frame.
        if (!window->isVisible() || window->flags().testFlag(Qt::WindowTransparentForInput) ||
            window->flags().testFlag(Qt::WindowStaysOnTopHint) || window->type() == Qt::ToolTip ||
            window->type() == Qt::Popup)
            continue;
        frames << QRectF(window->frameGeometry());
    }
    return frames;
}

// Joins the parts of the layout key. A line feed would not do, since the lyric text may contain
// one, and without a separator "ab" + "c" and "a" + "bc" would give the same key.
const QChar kKeySeparator(0x0001);

QColor colorFromArgb(const QCborValue &value) {
    // Keeping the low 32 bits lets a signed sender work too: -1 becomes 0xFFFFFFFF, opaque white.
    const quint32 argb = quint32(value.isDouble() ? qint64(value.toDouble()) : value.toInteger());
    const int alpha = int((argb >> 24) & 0xFF);
    // Zero alpha is read as a colour sent without alpha and becomes opaque: 0x00FF0000 gives solid
    // red, while 0x80FF0000 gives red with alpha 128. A fully transparent colour therefore cannot
    // be requested.
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), alpha == 0 ? 255 : alpha);
}

bool isNumber(const QCborValue &value) { return value.isInteger() || value.isDouble(); }
double number(const QCborValue &value) { return value.isInteger() ? double(value.toInteger()) : value.toDouble(); }
// Both bounds are included. A missing argument is not a number and fails here as well, so callers
// need no separate presence check.
bool numberWithin(const QCborValue &value, double low, double high) {
    if (!isNumber(value)) return false;
    const double v = number(value);
    return !std::isnan(v) && v >= low && v <= high;
}

QString shortest(double value) {
    // The shortest digits that read back as the same double, so a saved origin survives the round
    // trip through text unchanged.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers get a decimal part, 120 becoming "120.0"; exponent forms, infinities and NaN
    // are left as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(value))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

// ---- panel window -----------------------------------------------------------------------------------------------

DesktopLyricsPanel::DesktopLyricsPanel(LyricsOverlayView *view) : _view(view) {
    // The alpha channel has to be requested before the native window exists, because a later
    // change of format has no effect on it.
    QSurfaceFormat format = this->format();
    format.setAlphaBufferSize(8);
    setFormat(format);
    // setFlags() replaces the whole set, so the lock flag can only be added after this, by
    // setLocked() below.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::NoDropShadowWindowHint);
    setTitle(QStringLiteral("Moravine desktop lyrics"));
    // A provisional size that holds until applyLayout() has measured the text; ensurePanel() also
    // uses it for its first clamping.
    resize(320, 72);
    setLocked(view && view->isLocked);
}

void DesktopLyricsPanel::setLocked(bool locked) { setFlag(Qt::WindowTransparentForInput, locked); }

void DesktopLyricsPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Source mode overwrites the old pixels with transparent ones. Under the usual SourceOver a
    // transparent fill changes nothing, and earlier lyrics would show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (_view) _view->draw(painter, QSizeF(size()));
}

void DesktopLyricsPanel::mousePressEvent(QMouseEvent *event) {
    // Global positions are used because the window moves under the pointer during a drag, which
    // would make window-relative positions jump back.
    if (_view && event->button() == Qt::LeftButton) _view->mouseDown(event->globalPosition());
}

void DesktopLyricsPanel::mouseMoveEvent(QMouseEvent *event) {
    // A move event reports no single button, so the held ones are tested through buttons().
    if (_view && (event->buttons() & Qt::LeftButton)) _view->mouseDragged(event->globalPosition());
}

void DesktopLyricsPanel::mouseReleaseEvent(QMouseEvent *) {
    // Releasing whichever button ends the drag; the next left press starts a new one.
    if (_view) _view->mouseUp();
}

// ---- plug-in ----------------------------------------------------------------------------------------------------

DesktopLyricsWindowPlugin::DesktopLyricsWindowPlugin(BinaryMessenger *messenger) : _messenger(messenger) {
    // The callbacks hold a guarded pointer, which turns null when the plug-in is destroyed, so a
    // late call does nothing.
    QPointer<DesktopLyricsWindowPlugin> self(this);
    _view.onDragged = [self](QPointF delta) {
        if (self) self->dragged(delta);
    };
    // Without a messenger there is no channel, but the object can still be built and destroyed.
    if (!_messenger) return;
    MethodChannel(channelName, _messenger).setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
        if (self) self->handle(call, result);
    });
}

DesktopLyricsWindowPlugin::~DesktopLyricsWindowPlugin() {
    // The handler goes first, so that no call can bring up a new panel during teardown. The
    // guarded pointer is null if the messenger was destroyed earlier.
    if (_messenger) MethodChannel(channelName, _messenger).setMethodCallHandler({});
    disposePanel();
}

bool DesktopLyricsWindowPlugin::canDrawOverlays() {
    const QString platform = QGuiApplication::platformName();
    // The prefix test also accepts variants such as "wayland-egl". Other platform names,
    // "offscreen" among them, count as unable to show the panel.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

bool DesktopLyricsWindowPlugin::supportsTransparency() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) return true;  // Wayland always composites
    return platform == QLatin1String("xcb") && x11CompositingManagerRunning();
}

QCborMap DesktopLyricsWindowPlugin::capability() const {
    const bool drawable = canDrawOverlays();
    // Wayland leaves window placement to the compositor: no drag, no saved spot.
    const bool placeable = QGuiApplication::platformName() == QLatin1String("xcb");
    QCborMap map;
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("supportsSystemOverlay"), drawable);
    map.insert(QStringLiteral("supportsTransparentWindow"), drawable && supportsTransparency());
    map.insert(QStringLiteral("supportsClickThrough"), drawable);
    map.insert(QStringLiteral("supportsLockPosition"), placeable);
    map.insert(QStringLiteral("requiresRuntimePermission"), false);
    map.insert(QStringLiteral("supportsDrag"), placeable);
    map.insert(QStringLiteral("isLocked"), _view.isLocked);
    // The note describes the first limit that applies, in the order no display, no placement, no
    // transparency.
    QString notes;
    if (!drawable)
        notes = QStringLiteral("This display has no windowing system: the floating lyrics window cannot be shown.");
    else if (!placeable)
        notes = QStringLiteral("Floating lyrics window is available; this display server places it and it cannot be "
                               "dragged.");
    else if (!supportsTransparency())
        notes = QStringLiteral("Floating lyrics window is available without transparency (no compositing manager "
                               "runs). Drag to move; locking enables click-through.");
    else
        notes = QStringLiteral("Native transparent floating lyrics window is available. Drag to move; locking enables "
                               "click-through.");
    map.insert(QStringLiteral("notes"), notes);
    return map;
}

QCborMap DesktopLyricsWindowPlugin::status(const QString &message) const {
    QCborMap map;
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("state"), _state);
    map.insert(QStringLiteral("canDrawOverlays"), canDrawOverlays());
    // False both when no panel exists yet and when it exists but is hidden.
    map.insert(QStringLiteral("isVisible"), _panel && _panel->isVisible());
    map.insert(QStringLiteral("isLocked"), _view.isLocked);
    map.insert(QStringLiteral("message"), message);
    return map;
}

QCborMap DesktopLyricsWindowPlugin::fail(const QString &message) {
    // Set before status() copies it into the map. The value lasts until a later call stores
    // another state; a successful setLocked does not replace it, and getStatus on a drawable
    // display reports it as it is.
    _state = QStringLiteral("error");
    return status(message);
}

void DesktopLyricsWindowPlugin::handle(const MethodCall &call, const MethodResult &result) {
    const QString &method = call.method;
    // Arguments that are not a map become an empty one, so each lookup yields an undefined value
    // and the type checks below reject it.
    const QCborMap args = call.arguments.isMap() ? call.arguments.toMap() : QCborMap();
    const auto arg = [&](const char *key) { return args.value(QLatin1String(key)); };

    // Answered ahead of the display test, since the app needs the capability map most where no
    // panel can be shown.
    if (method == QLatin1String("getCapability")) {
        result.success(capability());
        return;
    }
    // Where no window can be shown, every panel operation says so.
    const bool drawable = canDrawOverlays();
    const QString unsupported =
        QStringLiteral("Desktop lyrics need a desktop display; this session has no windowing system.");

    if (method == QLatin1String("getStatus")) {
        if (!drawable) {
            // Only an undrawable display changes the state here; otherwise the last stored state
            // is reported.
            _state = QStringLiteral("unsupported");
            result.success(status(unsupported));
            return;
        }
        result.success(status(supportsTransparency()
                                  ? QStringLiteral("macOS lyrics overlay is ready.")
                                  : QStringLiteral("macOS lyrics overlay is ready. Without a compositing manager its "
                                                   "background is drawn opaque.")));
        return;
    }
    if (method == QLatin1String("requestPermission")) {
        _state = drawable ? QStringLiteral("permissionGranted") : QStringLiteral("unsupported");
        result.success(status(drawable ? QStringLiteral("macOS does not require overlay permission.") : unsupported));
        return;
    }
    if (method == QLatin1String("configure")) {
        // All five arguments are checked before the first one is stored, so a rejected call leaves
        // the style exactly as it was. This branch has no display test: the style is kept even
        // where applyLayout() cannot make a panel.
        if (!numberWithin(arg("backgroundOpacity"), 0, 1)) {
            result.success(fail(QStringLiteral("The backgroundOpacity argument must be between 0 and 1.")));
            return;
        }
        if (!isNumber(arg("textColor"))) {
            result.success(fail(QStringLiteral("The textColor argument must be a valid ARGB value.")));
            return;
        }
        if (!numberWithin(arg("fontSize"), 14, 36)) {
            result.success(fail(QStringLiteral("The fontSize argument must be between 14 and 36.")));
            return;
        }
        const QCborValue alignment = arg("textAlignment");
        static const QStringList alignments{QStringLiteral("left"), QStringLiteral("center"),
                                            QStringLiteral("right"), QStringLiteral("split")};
        if (!alignment.isString() || !alignments.contains(alignment.toString())) {
            result.success(fail(QStringLiteral("The textAlignment argument must be left, center, right, or split.")));
            return;
        }
        if (!arg("resetPosition").isBool()) {
            result.success(fail(QStringLiteral("The resetPosition argument is missing or invalid.")));
            return;
        }
        _view.backgroundOpacity = number(arg("backgroundOpacity"));
        _view.textColor = colorFromArgb(arg("textColor"));
        _view.fontSize = number(arg("fontSize"));
        _view.alignment = alignment.toString();
        // Must come before applyLayout(). If no panel exists this erases the saved corner, and the
        // panel created next then finds none and opens at the default spot.
        if (arg("resetPosition").toBool()) resetOrigin();
        // Colours and opacity are not part of the layout key, so applyLayout() may take its short
        // path without repainting; this call makes the new style visible.
        if (_panel) _panel->update();
        // Configuring before any lyrics have arrived must not create an empty window. A panel that
        // exists without text measures as zero and stays hidden.
        if (_panel || _view.hasContent()) applyLayout();
        _state = QStringLiteral("updated");
        result.success(status(QStringLiteral("macOS desktop lyrics configuration updated.")));
        return;
    }
    if (method == QLatin1String("show") || method == QLatin1String("update")) {
        if (!arg("text").isString()) {
            result.success(fail(QStringLiteral("The lyrics text argument is missing or invalid.")));
            return;
        }
        if (!drawable) {
            _state = QStringLiteral("unsupported");
            result.success(status(unsupported));
            return;
        }
        // Drops the last word frame and second line, so that the new text is drawn in the plain
        // text colour and its own second row, if there is one, can serve as the second line.
        _view.wordFrame.reset();
        _view.text = arg("text").toString();
        _view.secondaryText.clear();
        const bool show = method == QLatin1String("show");
        _state = show ? QStringLiteral("visible") : QStringLiteral("updated");
        // Both methods bring the panel up, "update" included; they differ only in state and
        // message. Blank text hides it instead.
        applyLayout();
        if (_panel) _panel->update();
        result.success(status(show ? QStringLiteral("Lyrics overlay shown.") : QStringLiteral("Lyrics overlay updated.")));
        return;
    }
    if (method == QLatin1String("updateWordByWord")) {
        if (!arg("text").isString() || !isNumber(arg("baseColor")) || !isNumber(arg("wordColor")) ||
            !numberWithin(arg("progress"), 0, 1)) {
            result.success(fail(QStringLiteral("The word-by-word lyrics arguments are invalid.")));
            return;
        }
        if (!drawable) {
            _state = QStringLiteral("unsupported");
            result.success(status(unsupported));
            return;
        }
        _view.text = arg("text").toString();
        // Optional: if it is not a string, the view falls back to the second row of the text.
        _view.secondaryText = arg("secondaryText").isString() ? arg("secondaryText").toString() : QString();
        _view.wordFrame = LyricsOverlayView::WordFrame{
            _view.text,
            _view.secondaryText,
            colorFromArgb(arg("baseColor")),
            colorFromArgb(arg("wordColor")),
            number(arg("progress")),
            arg("leftToRightFill").isBool() && arg("leftToRightFill").toBool(),
        };
        _state = QStringLiteral("updated");
        applyLayout();
        // Successive frames of one line differ only in progress, which applyLayout() sees as
        // unchanged, so the repaint has to be requested here.
        if (_panel) _panel->update();
        result.success(status(QStringLiteral("macOS desktop lyrics word progress updated.")));
        return;
    }
    if (method == QLatin1String("hide")) {
        _view.text.clear();
        _view.secondaryText.clear();
        _view.wordFrame.reset();
        // The window, its position and the layout key are kept, so showing the same text again
        // brings it back where it was.
        if (_panel) _panel->hide();
        _state = QStringLiteral("hidden");
        result.success(status(QStringLiteral("Lyrics overlay hidden.")));
        return;
    }
    if (method == QLatin1String("dispose")) {
        // The panel goes, but style and lock stay in the view, and a panel created later picks
        // them up.
        disposePanel();
        _view.text.clear();
        _view.secondaryText.clear();
        _view.wordFrame.reset();
        _state = QStringLiteral("disposed");
        result.success(status(QStringLiteral("Lyrics overlay resources released.")));
        return;
    }
    if (method == QLatin1String("setLocked")) {
        if (!arg("locked").isBool()) {
            result.success(fail(QStringLiteral("The locked argument is missing or invalid.")));
            return;
        }
        // Stored in the view even without a panel, because the panel's constructor reads the lock
        // from there.
        _view.isLocked = arg("locked").toBool();
        // A click-through window may never receive the release of a button held now, so a running
        // drag is ended here.
        if (_view.isLocked) _view.mouseUp();
        if (_panel) {
            _panel->setLocked(_view.isLocked);
            _panel->update();
        }
        result.success(status(_view.isLocked ? QStringLiteral("Lyrics overlay locked with click-through enabled.")
                                             : QStringLiteral("Lyrics overlay unlocked and draggable.")));
        return;
    }
    result.notImplemented();
}

void DesktopLyricsWindowPlugin::ensurePanel() {
    // Returns without a panel when the display cannot show one, which is why callers test _panel
    // again afterwards.
    if (_panel || !canDrawOverlays()) return;
    _panel = std::make_unique<DesktopLyricsPanel>(&_view);
    _placed = false;
    // A first placement with the provisional size; applyLayout() clamps the saved corner again
    // once the real size is known.
    if (const auto origin = savedOrigin()) _panel->setPosition(clampedToScreens(*origin, QSizeF(_panel->size())).toPoint());
    // Creates the native window without showing it, so the all-desktops hint is given before the
    // panel first appears.
    _panel->create();
    x11ShowOnAllDesktops(_panel.get());
}

QRectF DesktopLyricsWindowPlugin::visibleFrame() const {
    if (_panel && _panel->screen()) return _panel->screen()->availableGeometry();
    if (QScreen *primary = QGuiApplication::primaryScreen()) return primary->availableGeometry();
    return QRectF(0, 0, 1440, 900);
}

void DesktopLyricsWindowPlugin::applyLayout() {
    ensurePanel();
    if (!_panel) return;
    // Holds what decides the panel's size and place. Something new that affects measure() has to
    // be added here, or a change to it would not resize the panel.
    const QString key = QStringList{_view.text, _view.secondaryText, shortest(_view.fontSize), _view.alignment}.join(
        kKeySeparator);
    const bool unchanged = key == _layoutKey;
    _layoutKey = key;
    const QRectF visible = visibleFrame();
    // The panel may take 88 % of the visible width, 1267.2 pixels of a 1440-pixel area.
    const QSizeF size = _view.measure(0.88 * visible.width());
    if (size.width() <= 0 || size.height() <= 0) {
        _panel->hide();
        return;
    }
    // Leaves the geometry alone, so frequent word frames neither move a dragged panel nor write
    // the settings.
    if (unchanged && _placed) {
        _panel->show();
        _panel->raise();
        return;
    }
    QPointF origin;
    if (!_placed) {
        if (const auto saved = savedOrigin())
            origin = clampedToScreens(*saved, size);
        else
            origin = defaultOrigin(visible, size, appWindowFrames());
        _placed = true;
    } else {
        // A new size keeps the panel's centre and top edge, inside the screen.
        const QRectF frame = _panel->geometry();
        // A panel 400 wide at x = 400 has its centre at 600; when the text shrinks it to 300, its
        // left edge moves to 450.
        origin = clampedToScreens(QPointF(frame.center().x() - size.width() / 2, frame.top()), size);
    }
    _panel->setGeometry(QRectF(origin, size).toRect());
    // Automatic placements are remembered as well as drags, so a later panel reopens at this spot
    // rather than working out a default again.
    rememberOrigin(origin);
    _panel->show();
    _panel->raise();
    _panel->update();
}

void DesktopLyricsWindowPlugin::resetOrigin() {
    if (_panel) {
        const QRectF visible = visibleFrame();
        const QSizeF size(_panel->size());
        // Uses the panel's current size. If configure also changed the font, the applyLayout()
        // that follows resizes it around this new centre.
        const QPointF origin = defaultOrigin(visible, size, appWindowFrames());
        _panel->setPosition(origin.toPoint());
        rememberOrigin(origin);
    } else {
        QSettings().remove(originKey);
    }
}

void DesktopLyricsWindowPlugin::disposePanel() {
    if (!_panel) return;
    _panel->hide();
    // Cuts the pointer to the view, so an event delivered while the window is being destroyed
    // finds nothing to draw or drag.
    _panel->detachView();
    _panel.reset();
    // Makes the next panel go through the full layout even for identical text.
    _layoutKey.clear();
}

std::optional<QPointF> DesktopLyricsWindowPlugin::parseOrigin(const QString &text) {
    // Empty pieces are dropped before counting: "12.0," leaves one and is refused, while
    // "12.0,,5.0" still leaves two.
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    double values[2];
    for (int i = 0; i < 2; ++i) {
        // toDouble() would skip surrounding blanks: the stored form has none.
        if (pieces[i] != pieces[i].trimmed()) return std::nullopt;
        bool ok = false;
        // The C locale keeps the decimal point independent of the user's settings, matching what
        // formatOrigin() writes.
        values[i] = QLocale::c().toDouble(pieces[i], &ok);
        if (!ok || !std::isfinite(values[i])) return std::nullopt;
    }
    return QPointF(values[0], values[1]);
}

QString DesktopLyricsWindowPlugin::formatOrigin(QPointF origin) {
    // (120, 48.5) is stored as "120.0,48.5".
    return shortest(origin.x()) + QLatin1Char(',') + shortest(origin.y());
}

QPointF DesktopLyricsWindowPlugin::defaultOrigin(QRectF screen, QSizeF size, const QList<QRectF> &avoid) {
    // Its bottom edge 16 % of the visible height above the visible bottom.
    const double margin = 0.16 * screen.height();
    const double x = screen.center().x() - size.width() / 2;
    const auto clear = [&](double y) {
        const QRectF panel(QPointF(x, y), size);
        return std::none_of(avoid.cbegin(), avoid.cend(), [&](const QRectF &w) { return w.intersects(panel); });
    };
    const auto fits = [&](double y) { return y >= screen.top() && y + size.height() <= screen.bottom(); };
    const double bottom = screen.bottom() - margin - size.height();
    if (clear(bottom)) return QPointF(x, bottom);
    // Just below, else just above, the lowest window in the way.
    double below = screen.top();
    double above = screen.bottom();
    for (const QRectF &w : avoid) {
        if (!w.intersects(QRectF(QPointF(x, bottom), size))) continue;
        // A window spanning y = 100 to 800 under that spot gives 808 below, which fits as 808 + 72
        // = 880. If it reached 850, 858 would overshoot 900 and the choice falls to 100 - 8 - 72 =
        // 20 above.
        below = std::max(below, w.bottom() + 8);
        above = std::min(above, w.top() - 8 - size.height());
    }
    // Only windows overlapping the preferred spot shaped these candidates, so each is tested again
    // against the whole list.
    if (fits(below) && clear(below)) return QPointF(x, below);
    if (fits(above) && clear(above)) return QPointF(x, above);
    return QPointF(x, screen.bottom() - size.height());
}

QPointF DesktopLyricsWindowPlugin::clampedToScreens(QPointF origin, QSizeF size) {
    QScreen *screen = QGuiApplication::screenAt(origin.toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return origin;
    const QRectF area = screen->availableGeometry();
    // With a panel 320 wide on an area from 0 to 1440, a saved x of 1300 becomes 1120. The inner
    // max keeps the upper bound from dropping below the lower one, which std::clamp forbids; a
    // panel wider than the area starts at its left edge.
    const double x = std::clamp(origin.x(), area.left(), std::max(area.left(), area.left() + area.width() - size.width()));
    const double y = std::clamp(origin.y(), area.top(), std::max(area.top(), area.top() + area.height() - size.height()));
    return {x, y};
}

std::optional<QPointF> DesktopLyricsWindowPlugin::savedOrigin() const {
    const QVariant value = QSettings().value(originKey);
    if (!value.isValid()) return std::nullopt;
    // Unreadable text counts as no saved origin, so the panel opens at the default spot.
    return parseOrigin(value.toString());
}

void DesktopLyricsWindowPlugin::rememberOrigin(QPointF origin) { QSettings().setValue(originKey, formatOrigin(origin)); }

void DesktopLyricsWindowPlugin::dragged(QPointF delta) {
    if (!_panel) return;
    // The delta covers only the movement since the previous mouse event, so it is added to the
    // current position. Nothing is clamped during a drag; that waits for the next full layout.
    const QPointF origin = QPointF(_panel->position()) + delta;
    _panel->setPosition(origin.toPoint());
    rememberOrigin(origin);
}

}  // namespace moravine
