/*
 * Shows the current lyric line in the system tray, either through a status notifier item or
 * through a QSystemTrayIcon, and sends menu clicks back to the app. Calls from the app arrive in
 * handle, which checks the arguments, stores the line, position or style and answers with a status
 * map. refreshFrame then turns the playing position into a fill from 0 to 1, and repaintIcon hands
 * over a new picture if that fill has visibly moved. Between position reports a timer keeps the
 * fill going by adding the time passed since the last report. Line, position and style outlive the
 * tray item, so enabling it again shows the present state.
 */
#include "taskbar_lyrics/taskbar_lyrics_plugin.h"

#include "taskbar_lyrics/status_notifier_item.h"
#include "taskbar_lyrics/taskbar_lyrics_drawing.h"

#include "main/app_entry.h"

#include <QAction>
#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace moravine {

using namespace taskbar_lyrics;

const QString TaskbarLyricsPlugin::channelName = QStringLiteral("com.moravine.player/taskbar_lyrics");

namespace {

// The note's picture while the tray has not said how large it shows it.
constexpr int kIconSize = 64;
const QString kInvalidArguments = QStringLiteral("invalid_arguments");

bool isNumber(const QCborValue &value) { return value.isInteger() || value.isDouble(); }
// Whole milliseconds, the fraction dropped.
qint64 wholeNumber(const QCborValue &value) {
    // Truncation goes towards zero: 1234.9 gives 1234 and -1.5 gives -1.
    return value.isInteger() ? value.toInteger() : qint64(std::trunc(value.toDouble()));
}

}  // namespace

// The clock and the tray functions can be passed in; those left empty get defaults here, so the
// rest of the class calls them unchecked. _anchor is initialised by calling _clock, which
// therefore has to be declared before it in the class. The menu's actions are made once, whether
// or not an item is ever shown.
TaskbarLyricsPlugin::TaskbarLyricsPlugin(BinaryMessenger *messenger, Clock clock, TrayHost trayHost)
    : _messenger(messenger),
      _clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      _trayHost(std::move(trayHost)),
      _anchor(_clock()) {
    if (!_trayHost.available) _trayHost.available = &TaskbarLyricsPlugin::isTrayAvailable;
    if (!_trayHost.iconGeometry) _trayHost.iconGeometry = [](const QSystemTrayIcon &icon) { return icon.geometry(); };
    _animationTimer.setInterval(std::chrono::milliseconds(16));
    // A 16 ms interval gives about 60 ticks a second. Ticks are not forced, so one that moves the
    // fill by less than a pixel hands the tray nothing.
    connect(&_animationTimer, &QTimer::timeout, this, [this] { refreshFrame(false); });

    const auto addAction = [this](const QString &text, const QString &command) {
        auto *action = new QAction(text, this);
        connect(action, &QAction::triggered, this, [this, command] {
            // The item is taken down before the app hears of it, so closing works even without a
            // messenger to tell.
            if (command == QLatin1String("close")) disposeStatusItem();
            sendCommand(command);
        });
        _actions.append(action);
    };
    _playText = appText(QStringLiteral("lyrics.trayPlay"));
    _pauseText = appText(QStringLiteral("lyrics.trayPause"));
    addAction(appText(QStringLiteral("lyrics.trayPrevious")), QStringLiteral("previous"));
    addAction(_playText, QStringLiteral("playPause"));
    addAction(appText(QStringLiteral("lyrics.trayNext")), QStringLiteral("next"));
    // The separator takes index 3 in _actions, which puts the close entry at 4. updateMenuTexts
    // and setMenuTexts address entries by these positions, so a new entry means changing them as
    // well.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    _actions.append(separator);
    addAction(appText(QStringLiteral("lyrics.trayClose")), QStringLiteral("close"));

    if (!_messenger) return;
    // The handler is held by the channel's side, not by this object, so it captures a guarded
    // pointer and does nothing once the plugin is gone.
    QPointer<TaskbarLyricsPlugin> self(this);
    MethodChannel(channelName, _messenger).setMethodCallHandler([self](const MethodCall &call, MethodResult result) {
        if (self) self->handle(call, result);
    });
}

TaskbarLyricsPlugin::~TaskbarLyricsPlugin() {
    if (_messenger) MethodChannel(channelName, _messenger).setMethodCallHandler({});
    disposeStatusItem();
}

// QSystemTrayIcon belongs to Qt Widgets and needs a QApplication. Under a plain QGuiApplication
// the cast fails and the tray is not asked at all.
bool TaskbarLyricsPlugin::isTrayAvailable() {
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

// An alpha of zero is read as "not given" and becomes opaque: 0x00FF8800 gives 255, 136, 0 at
// alpha 255, while 0x80FF8800 keeps its alpha of 128.
QColor TaskbarLyricsPlugin::color(quint32 argb) {
    const int alpha = int((argb >> 24) & 0xFF);
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), alpha == 0 ? 255 : alpha);
}

// Finds where each syllable starts in the line, giving one offset per syllable at the same index.
// The search resumes behind the previous match, so repeated syllables move forward: "la la" with
// "la " and "la" gives 0 and 3. An empty or unfound syllable takes the current cursor and does not
// move it, so those after it can still be found.
QList<qsizetype> TaskbarLyricsPlugin::resolveOffsets(const QString &text, const QList<TaskbarLyricSyllable> &syllables) {
    QList<qsizetype> offsets;
    qsizetype cursor = 0;
    for (const auto &syllable : syllables) {
        if (syllable.text.isEmpty()) {
            offsets.append(cursor);
            continue;
        }
        const qsizetype found = text.indexOf(syllable.text, std::min(cursor, text.size()), Qt::CaseSensitive);
        if (found < 0) {
            offsets.append(cursor);
            continue;
        }
        offsets.append(found);
        cursor = found + syllable.text.size();
    }
    return offsets;
}

QCborMap TaskbarLyricsPlugin::status(const QString &message) const {
    QCborMap map;
    map.insert(QStringLiteral("platform"), QStringLiteral("macos"));
    map.insert(QStringLiteral("available"), trayAvailable());
    map.insert(QStringLiteral("isVisible"), isShown());
    // Whether the line is drawn into the icon, or shows as its tooltip only.
    map.insert(QStringLiteral("canShowLabel"), showsLabel());
    map.insert(QStringLiteral("message"), message);
    return map;
}

// Every branch checks its arguments before it changes anything, so a refused call leaves the old
// state in place. Arguments that are not a map read as an empty one, which makes the lookups below
// harmless, and isMap tells the two cases apart.
void TaskbarLyricsPlugin::handle(const MethodCall &call, const MethodResult &result) {
    const QString &method = call.method;
    const bool isMap = call.arguments.isMap();
    const QCborMap args = call.arguments.toMap();
    const auto arg = [&](const char *key) { return args.value(QLatin1String(key)); };

    if (method == QLatin1String("setTaskbarLyricsEnabled")) {
        if (!isMap || !arg("enabled").isBool()) {
            result.error(kInvalidArguments, QStringLiteral("enabled must be a bool."));
            return;
        }
        const bool enabled = arg("enabled").toBool();
        // Only enabling needs a tray. Disabling goes through even when the tray has vanished
        // meanwhile, so the item can still be released.
        if (enabled && !trayAvailable()) {
            result.error(QStringLiteral("unsupported"),
                         QStringLiteral("No system tray is available to show taskbar lyrics."));
            return;
        }
        setEnabled(enabled);
        result.success(status(enabled ? QStringLiteral("Taskbar lyrics enabled.")
                                      : QStringLiteral("Taskbar lyrics disabled.")));
        return;
    }
    if (method == QLatin1String("updateLyricLine")) {
        if (!isMap || !arg("text").isString()) {
            result.error(kInvalidArguments, QStringLiteral("The text argument is missing or invalid."));
            return;
        }
        QList<TaskbarLyricSyllable> syllables;
        const QCborValue list = arg("syllables");
        const bool listOfMaps = list.isArray() && std::all_of(list.toArray().begin(), list.toArray().end(),
                                                              [](const QCborValue &v) { return v.isMap(); });
        if (listOfMaps) {
            for (const QCborValue &item : list.toArray()) {
                const QCborMap m = item.toMap();
                const QCborValue t = m.value(QStringLiteral("text"));
                const QCborValue s = m.value(QStringLiteral("startMs"));
                const QCborValue e = m.value(QStringLiteral("endMs"));
                // A syllable may start and end at the same moment. progressNow never divides by
                // that zero length: at 499 ms a syllable from 500 to 500 has not started, and at
                // 500 ms it already counts as over.
                if (!t.isString() || !isNumber(s) || !isNumber(e) || wholeNumber(e) < wholeNumber(s)) {
                    result.error(kInvalidArguments, QStringLiteral("Each syllable needs text, startMs and endMs."));
                    return;
                }
                syllables.append({t.toString(), wholeNumber(s), wholeNumber(e)});
            }
        }
        setLyricLine(arg("text").toString(), syllables);
        result.success(status(QStringLiteral("Taskbar lyric line updated.")));
        return;
    }
    if (method == QLatin1String("updatePlaybackProgress")) {
        if (!isMap || !isNumber(arg("positionMs")) || wholeNumber(arg("positionMs")) < 0) {
            result.error(kInvalidArguments, QStringLiteral("positionMs must be a non-negative integer."));
            return;
        }
        // Position and anchor belong together: effectivePositionMs adds the time since the anchor
        // to this position, so changing one without the other would make the fill jump. A report
        // without isPlaying keeps the last known state.
        _positionMs = wholeNumber(arg("positionMs"));
        _anchor = _clock();
        if (arg("isPlaying").isBool()) _isPlaying = arg("isPlaying").toBool();
        updateMenuTexts();
        refreshFrame(true);
        updateAnimationTimer();
        result.success(status(QStringLiteral("Taskbar lyric progress updated.")));
        return;
    }
    if (method == QLatin1String("setTaskbarStyle")) {
        if (!isMap || !isNumber(arg("color")) || !isNumber(arg("fontSize")) || !arg("followTheme").isBool()) {
            result.error(kInvalidArguments, QStringLiteral("color, fontSize and followTheme are required."));
            return;
        }
        const double size = arg("fontSize").isInteger() ? double(arg("fontSize").toInteger()) : arg("fontSize").toDouble();
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(size >= 10 && size <= 24)) {
            result.error(kInvalidArguments, QStringLiteral("fontSize must be between 10 and 24."));
            return;
        }
        // Only the low 32 bits count, so a colour sent as a signed or an unsigned number comes out
        // the same: -65536 and 4294901760 both give 0xFFFF0000.
        _highlightColor = color(quint32(wholeNumber(arg("color"))));
        _fontSize = size;
        _followTheme = arg("followTheme").toBool();
        applyStyle();
        result.success(status(QStringLiteral("Taskbar lyric style updated.")));
        return;
    }
    // The menu's texts in the app's language; a missing or empty text keeps
    // the one shown now.
    if (method == QLatin1String("setMenuTexts")) {
        if (!isMap) {
            result.error(kInvalidArguments, QStringLiteral("The menu texts must be a map."));
            return;
        }
        // All the keys are checked before setMenuTexts runs, so one bad text cannot leave the menu
        // half translated.
        for (const char *key : {"previous", "play", "pause", "next", "close"}) {
            const QCborValue value = arg(key);
            if (!value.isUndefined() && !value.isString()) {
                result.error(kInvalidArguments, QStringLiteral("Each menu text must be a string."));
                return;
            }
        }
        setMenuTexts(args);
        result.success(status(QStringLiteral("Taskbar menu texts updated.")));
        return;
    }
    // Asked by the app before it offers the lyric: whether a tray can show it.
    if (method == QLatin1String("getStatus")) {
        result.success(status(trayAvailable() ? QStringLiteral("Taskbar lyrics are available.")
                                                : QStringLiteral("No system tray is available to show taskbar lyrics.")));
        return;
    }
    if (method == QLatin1String("dispose")) {
        disposeStatusItem();
        result.success(status(QStringLiteral("Taskbar lyrics resources released.")));
        return;
    }
    result.notImplemented();
}

// Tries the status notifier first and builds a QSystemTrayIcon only if nothing is shown after
// that. Enabling while an item is already shown creates nothing and just refreshes its style,
// picture and timer.
void TaskbarLyricsPlugin::setEnabled(bool enabled) {
    if (!enabled) {
        disposeStatusItem();
        return;
    }
    if (!isShown() && statusNotifierHost()) showStatusNotifier();
    if (!isShown()) {
        _trayIcon = std::make_unique<QSystemTrayIcon>();
        _menu = std::make_unique<QMenu>();
        // The menu only borrows the actions. Their parent is the plugin, so they survive the
        // menu's deletion and serve the next one.
        _menu->addActions(_actions);
        _trayIcon->setContextMenu(_menu.get());
        connect(_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Only a plain click asks for the window; the other activation reasons, such as the
            // context menu's, send no command.
            if (reason == QSystemTrayIcon::Trigger) sendCommand(QStringLiteral("showWindow"));
        });
    }
    applyStyle();
    refreshFrame(true);
    // Shown once it has its picture: a tray host never sees an empty icon.
    if (_trayIcon && !_trayIcon->isVisible()) _trayIcon->show();
    updateAnimationTimer();
}

// Works in any state, also when nothing is shown, since the destructor and the close entry both
// end here. The line, the position and the style are left alone.
void TaskbarLyricsPlugin::disposeStatusItem() {
    _animationTimer.stop();
    _statusNotifier.reset();
    if (_trayIcon) {
        _trayIcon->hide();
        // The icon lets go of the menu first because the two do not go together: the icon is
        // deleted at once, the menu later.
        _trayIcon->setContextMenu(nullptr);
        _trayIcon.reset();
    }
    // The menu may be the one whose "close" entry is being handled: it goes
    // once that event is over.
    if (_menu) {
        _menu->hide();
        _menu.release()->deleteLater();
    }
    // No real fill is negative, so the next item is sure to get its first picture.
    _drawnFill = -1;
}

// The offsets are valid for this text and these syllables only, so the three are always replaced
// together. The timer is looked at last, because a line without syllables has nothing to animate
// and a timed one may have to start it.
void TaskbarLyricsPlugin::setLyricLine(const QString &text, const QList<TaskbarLyricSyllable> &syllables) {
    _text = text;
    _syllables = syllables;
    _syllableOffsets = resolveOffsets(text, syllables);
    if (_trayIcon) _trayIcon->setToolTip(plainToolTip(_text));
    updateStatusNotifierText();
    refreshFrame(true);
    updateAnimationTimer();
}

void TaskbarLyricsPlugin::applyStyle() {
    if (_trayIcon) _trayIcon->setToolTip(plainToolTip(_text));
    updateStatusNotifierText();
    refreshFrame(true);
}

QString TaskbarLyricsPlugin::plainToolTip(const QString &text) {
    // A zero-width space after every "<" and "&" leaves the line as it
    // reads, but no tag or entity starts there any more: a tray host that
    // guesses the format (Qt's own tooltip does) sees plain text.
    QString plain;
    plain.reserve(text.size() + 8);
    for (const QChar c : text) {
        plain.append(c);
        if (c == QLatin1Char('<') || c == QLatin1Char('&')) plain.append(QChar(0x200B));
    }
    return plain;
}

// While paused the reported position stands still. While playing, the time since the report is
// added in whole milliseconds: a report of 12000 that is 2500 microseconds old gives 12002. A
// clock that has not moved on gives the reported position.
qint64 TaskbarLyricsPlugin::effectivePositionMs() const {
    if (!_isPlaying) return _positionMs;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(_clock() - _anchor);
    if (elapsed.count() <= 0) return _positionMs;
    return _positionMs + elapsed.count() / 1000;
}

// The share of the line already sung, counted in characters. The first syllable that ends after
// the position decides, so they have to be in time order. For "Hello world" with "Hello " until
// 1000 ms and "world" from 1000 to 2000, position 1500 gives 6 + 5 * 0.5 = 8.5 of 11 characters,
// about 0.77. Once all syllables are over the result is 1; with no text or no syllables it is 0.
double TaskbarLyricsPlugin::progressNow() const {
    if (_text.isEmpty() || _syllables.isEmpty()) return 0;
    const qint64 p = effectivePositionMs();
    const double total = std::max<qsizetype>(_text.size(), 1);
    double filled = total;
    for (qsizetype i = 0; i < _syllables.size(); ++i) {
        const auto &s = _syllables[i];
        if (s.endMs <= p) continue;
        // In a pause between syllables the fill waits at the start of the coming one. The division
        // below is reached only when start < position < end, so its divisor is above zero.
        filled = double(_syllableOffsets.value(i, 0));
        if (s.startMs < p) {
            const double fraction = std::clamp(double(p - s.startMs) / double(s.endMs - s.startMs), 0.0, 1.0);
            filled += double(s.text.size()) * fraction;
        }
        break;
    }
    return std::clamp(filled / total, 0.0, 1.0);
}

void TaskbarLyricsPlugin::refreshFrame(bool force) {
    if (!isShown()) return;
    const double progress = progressNow();
    // The change is measured against the last accepted value, not the last tick, so slow movement
    // adds up and is not lost.
    if (std::abs(progress - _fillProgress) > 0.0005) _fillProgress = progress;
    // Forced (a new line, style or position report): drawn afresh.
    if (force) _drawnFill = -1;
    repaintIcon();
}

bool TaskbarLyricsPlugin::trayAvailable() const { return statusNotifierHost() || _trayHost.available(); }


// An empty size stands for "not known", both without an icon and when the tray reports no
// geometry. Callers then choose the note over the line.
QSize TaskbarLyricsPlugin::reportedIconSize() const {
    if (!_trayIcon) return {};
    const QSize shown = _trayHost.iconGeometry(*_trayIcon).size();
    return shown.isEmpty() ? QSize() : shown;
}

QImage TaskbarLyricsPlugin::shownIconImage() const {
    if (!_trayIcon) return {};
    const QIcon icon = _trayIcon->icon();
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QImage() : icon.pixmap(sizes.constFirst()).toImage();
}

QString TaskbarLyricsPlugin::shownToolTip() const { return _trayIcon ? _trayIcon->toolTip() : QString(); }

// The icon is redrawn only when the fill moves by a pixel of it: handing a
// tray host a new picture is far dearer than a view redraw.
void TaskbarLyricsPlugin::repaintIcon() {
    if (_statusNotifier) {
        // The fill is counted in pixels of the 32 pixel note, so a whole line costs at most 33
        // pictures: a progress of 0.5 is step 16. The note is drawn even for wide hosts, as the
        // text does not go into this picture.
        const int fill = int(_fillProgress * kStatusIconSize);
        if (fill == _drawnFill) return;
        _drawnFill = fill;
        _statusNotifier->setIcon(noteImage(QSize(kStatusIconSize, kStatusIconSize)));
        return;
    }
    if (!_trayIcon) return;
    // A size the host does not tell may be a small square: only the note is
    // sure to read there.
    const QSize reported = reportedIconSize();
    const QSize size = reported.isEmpty() ? QSize(kIconSize, kIconSize) : reported;
    const bool line = !reported.isEmpty() && labelFits(reported, _fontSize);
    // The line is never drawn wider than the maximum, so steps are counted over that room: an icon
    // 400 wide at progress 0.5 gives 160, not 200. Text narrower than the room moves by no more
    // than a pixel per step.
    const qreal span = line ? qMin<qreal>(size.width(), kLabelMaximumWidth) : size.width();
    const int fill = int(_fillProgress * span);
    if (fill == _drawnFill) return;
    _drawnFill = fill;
    _trayIcon->setIcon(QIcon(QPixmap::fromImage(line ? iconImage(size) : noteImage(size))));
}

// Has to be called after any change to the playing state, the line or the item being shown, since
// the timer runs only while all of these leave something to move. A running timer is not started
// again, which would restart its interval.
void TaskbarLyricsPlugin::updateAnimationTimer() {
    if (isShown() && _isPlaying && !_text.isEmpty() && !_syllables.isEmpty()) {
        if (!_animationTimer.isActive()) _animationTimer.start();
    } else {
        _animationTimer.stop();
    }
}

// Levels of grey for the part not sung yet. When following the theme, a window colour darker than
// half gets a light grey and a lighter one a dark grey; otherwise the grey is fixed.
QColor TaskbarLyricsPlugin::baseColor() const {
    const auto white = [](double level) { return QColor::fromRgbF(float(level), float(level), float(level), 1.0f); };
    if (!_followTheme) return white(0.78);
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return white(dark ? 0.8 : 0.25);
}

// Whether the line can be read in a picture of this size. Width is tested first: a 24 by 24 icon
// fails there whatever the font, and nothing is measured.
bool TaskbarLyricsPlugin::labelFits(QSize size, double fontSize) {
    if (size.width() < kLabelMinimumWidth) return false;
    // The line's height as drawn into an icon picture (96 dots per inch),
    // measured once per font size: the redraw timer asks 60 times a second.
    static double measuredSize = -1;
    static double lineHeight = 0;
    if (fontSize != measuredSize) {
        QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        lineHeight = std::ceil(QFontMetricsF(lineFont(fontSize), &probe).height());
        measuredSize = fontSize;
    }
    return size.height() >= lineHeight;
}

bool TaskbarLyricsPlugin::showsLabel() const {
    if (_statusNotifier) return true;
    // Before the item exists: the way it would be shown.
    if (!_trayIcon) return statusNotifierHost();
    const QSize reported = reportedIconSize();
    return !reported.isEmpty() && labelFits(reported, _fontSize);
}

// Draws the line twice in the same place, first in the base colour and then in the highlight
// colour, clipped to the sung part. Falls back to the note when the line does not fit.
QImage TaskbarLyricsPlugin::iconImage(QSize size) const {
    if (size.isEmpty()) size = QSize(kIconSize, kIconSize);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor base = baseColor();
    const double fill = progressNow();

    if (labelFits(size, _fontSize)) {
        // The line in the chosen font, cut at the end, centred; the sung part
        // of its measured width in the highlight colour.
        const QFont font = lineFont(_fontSize);
        painter.setFont(font);
        const QFontMetricsF metrics(font, &image);
        const qreal room = qMin<qreal>(size.width(), kLabelMaximumWidth);
        const QString shown = metrics.elidedText(_text, Qt::ElideRight, room);
        const qreal width = std::min(std::ceil(metrics.horizontalAdvance(shown)), room);
        const qreal height = std::ceil(metrics.height());
        // A text 120 wide in an icon 200 wide starts at 40. The lower bound of 0 keeps a text as
        // large as the icon from starting outside it.
        const QRectF box(std::max((size.width() - width) / 2, 0.0), std::max((size.height() - height) / 2, 0.0),
                         width, height);
        if (width <= 0) return image;
        painter.setPen(base);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        if (fill > 0) {
            painter.save();
            // Clipping by width lets the colour change in the middle of a letter. With a width of
            // 120 and a fill of 0.5, the first 60 pixels are highlighted.
            painter.setClipRect(QRectF(box.left(), box.top(), width * fill, height));
            painter.setPen(_highlightColor);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            painter.restore();
        }
        return image;
    }

    painter.end();
    return noteImage(size);
}

// A note, filled from the left as the line is sung.
QImage TaskbarLyricsPlugin::noteImage(QSize size) const {
    if (size.isEmpty()) size = QSize(kIconSize, kIconSize);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = baseColor();
    const double fill = progressNow();
    const int side = std::min(size.width(), size.height());
    QFont font;
    font.setBold(true);
    // Seven eighths of the shorter side leaves a margin around the note: 32 gives 28 and 64 gives
    // 56. Very small icons stay at 8.
    font.setPixelSize(std::max(8, side - side / 8));
    QPainterPath glyph;
    glyph.addText(0, 0, font, QStringLiteral("\u266A"));
    const QRectF bounds = glyph.boundingRect();
    // The path was laid out from a baseline at 0, 0, so its bounds do not start there. Taking off
    // left and top centres the visible shape itself.
    glyph.translate((size.width() - bounds.width()) / 2 - bounds.left(),
                    (size.height() - bounds.height()) / 2 - bounds.top());
    painter.fillPath(glyph, base);
    if (fill > 0) {
        painter.save();
        // The fill runs over the picture's whole width, not the note's, in step with how
        // repaintIcon counts it.
        painter.setClipRect(QRectF(0, 0, size.width() * fill, size.height()));
        painter.fillPath(glyph, _highlightColor);
        painter.restore();
    }
    return image;
}

// The second entry is play and pause in one, and its text names what a click would do. Run this
// after _isPlaying or either text changes.
void TaskbarLyricsPlugin::updateMenuTexts() {
    if (_actions.size() > 1) _actions[1]->setText(_isPlaying ? _pauseText : _playText);
}

void TaskbarLyricsPlugin::setMenuTexts(const QCborMap &texts) {
    // A missing key reads as an empty string here, which is why both cases keep the current text.
    const auto given = [&](const char *key, const QString &current) {
        const QString text = texts.value(QLatin1String(key)).toString();
        return text.isEmpty() ? current : text;
    };
    // Entries: previous, play/pause, next, separator, close.
    _actions[0]->setText(given("previous", _actions[0]->text()));
    // Both texts are stored, though only one shows at a time; updateMenuTexts at the end puts the
    // right one on the entry.
    _playText = given("play", _playText);
    _pauseText = given("pause", _pauseText);
    _actions[2]->setText(given("next", _actions[2]->text()));
    _actions[4]->setText(given("close", _actions[4]->text()));
    updateMenuTexts();
}

QList<QAction *> TaskbarLyricsPlugin::menuActions() const { return _actions; }

// Carries the menu's commands and the icon's "showWindow" over the same channel that handle
// listens on. Without a messenger the command is dropped, so the menu can be used without an app
// behind it.
void TaskbarLyricsPlugin::sendCommand(const QString &command) {
    if (!_messenger) return;
    QCborMap arguments;
    arguments.insert(QStringLiteral("command"), command);
    MethodChannel(channelName, _messenger).invokeMethod(QStringLiteral("taskbarCommand"), arguments);
}

}  // namespace moravine
