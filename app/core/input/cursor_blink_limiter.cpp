#include "core/input/cursor_blink_limiter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

namespace moravine {

namespace {
// Whether the event is the user's doing (pointer moves are not: a mouse
// resting on the table must not keep the cursor blinking).
bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::ApplicationActivate:
        return true;
    default:
        return false;
    }
}
}  // namespace

CursorBlinkLimiter::CursorBlinkLimiter(std::chrono::milliseconds idleLimit, QObject *parent)
    : QObject(parent), _platformFlashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    _idle.setSingleShot(true);
    _idle.setInterval(idleLimit);
    connect(&_idle, &QTimer::timeout, this, &CursorBlinkLimiter::_stopBlinking);
    QCoreApplication::instance()->installEventFilter(this);
    _idle.start();
}

CursorBlinkLimiter::~CursorBlinkLimiter() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    if (!_blinking && QGuiApplication::styleHints())
        QGuiApplication::styleHints()->setCursorFlashTime(_platformFlashTime);
}

void CursorBlinkLimiter::install() {
    static QPointer<CursorBlinkLimiter> limiter;
    if (limiter || !QCoreApplication::instance()) return;
    limiter = new CursorBlinkLimiter(kDefaultIdleLimit, QCoreApplication::instance());
}

bool CursorBlinkLimiter::eventFilter(QObject *watched, QEvent *event) {
    // Every input event passes the filter once per receiver up the parent
    // chain; only the cheap timer restart runs for each.
    if (isUserInput(event->type())) _onInput();
    return QObject::eventFilter(watched, event);
}

void CursorBlinkLimiter::_onInput() {
    _idle.start();
    if (_blinking) return;
    _blinking = true;
    // Qt Quick's text items restart their blink timers on this change.
    QGuiApplication::styleHints()->setCursorFlashTime(_platformFlashTime);
}

void CursorBlinkLimiter::_stopBlinking() {
    if (!_blinking) return;
    _blinking = false;
    // 0: the cursor is shown steadily and no blink timer runs.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace moravine
