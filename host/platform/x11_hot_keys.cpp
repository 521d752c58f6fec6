/*
 * Turns key names into X key symbols, grabs the matching key codes on the root window and reports
 * presses under the caller's id. grab() and the event filter meet in _grabs, which holds a key
 * code and a modifier mask without lock bits; the filter compares incoming key events with just
 * that pair. The X server, in contrast, is given each combination in all lock variants, both when
 * grabbing and when releasing. The filter hangs on the application object, so that object must
 * exist before an instance is made.
 */
#include "platform/x11_hot_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace moravine {

namespace {

// Caps Lock and Num Lock (Mod2 on X servers in practice) must not keep a hot
// key from firing, so each combination is grabbed with all four of their
// states.
constexpr quint16 kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a grab can ask for. Masking an event's state with them drops the lock and pointer
// button bits: Control with Num Lock arrives as 0x14 and compares as 0x04.
constexpr quint16 kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

}  // namespace

std::unique_ptr<X11HotKeys> X11HotKeys::create() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // With no screen left in the iterator its data must not be read.
    if (!screens.rem) return nullptr;
    return std::unique_ptr<X11HotKeys>(new X11HotKeys(connection, screens.data->root));
}

X11HotKeys::X11HotKeys(xcb_connection_t *connection, quint32 root) : _connection(connection), _root(root) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    ungrabAll();
}

std::optional<quint32> X11HotKeys::keySymForName(const QString &name) {
    static const QHash<QString, quint32> special = {
        {QStringLiteral("ArrowLeft"), 0xff51}, {QStringLiteral("ArrowRight"), 0xff53},
        {QStringLiteral("ArrowUp"), 0xff52},   {QStringLiteral("ArrowDown"), 0xff54},
        {QStringLiteral("Space"), 0x0020},     {QStringLiteral("Enter"), 0xff0d},
        {QStringLiteral("Escape"), 0xff1b},    {QStringLiteral("Tab"), 0xff09},
        {QStringLiteral("Backspace"), 0xff08}, {QStringLiteral("Delete"), 0xffff},
        {QStringLiteral("Home"), 0xff50},      {QStringLiteral("End"), 0xff57},
        {QStringLiteral("PageUp"), 0xff55},    {QStringLiteral("PageDown"), 0xff56},
    };
    if (const auto it = special.constFind(name); it != special.constEnd()) return *it;
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(QLatin1Char('F'))) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // Comparing with the number written back rejects spellings that toInt() accepts, such as
        // "F01" or "F+1". "F5" gives 0xffbe + 4 = 0xffc2.
        if (ok && n >= 1 && n <= 12 && name.mid(1) == QString::number(n)) return 0xffbe + (n - 1);  // XK_F1...
    }
    if (name.size() == 6 && name.startsWith(QLatin1String("Digit"))) {
        const QChar c = name.at(5);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode();
    }
    if (name.size() == 4 && name.startsWith(QLatin1String("Key"))) {
        const QChar c = name.at(3);
        // Latin letters and digits have their character code as key symbol. The lower-case one is
        // the key's unshifted symbol, so "KeyM" gives 0x6d.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return c.toLower().unicode();
    }
    return std::nullopt;
}

X11HotKeys::Outcome X11HotKeys::grab(quint32 id, quint32 keySym, Modifiers modifiers) {
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(_connection);
    if (!symbols) return Outcome::noHandle;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keySym);
    // A symbol may sit on several key codes; the first is taken. The list is null when the keymap
    // lacks the symbol.
    const xcb_keycode_t keyCode = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    if (keyCode == XCB_NO_SYMBOL) return Outcome::noHandle;

    quint16 mask = 0;
    if (modifiers.control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers.alt) mask |= XCB_MOD_MASK_1;
    if (modifiers.shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers.meta) mask |= XCB_MOD_MASK_4;
    const Grab grabbed{keyCode, mask};
    // The same combination a second time is refused, as the X server refuses
    // one that another client holds.
    for (const Grab &other : std::as_const(_grabs))
        if (other.keyCode == keyCode && other.modifiers == mask) return Outcome::refused;

    // All variants are requested before the first answer is awaited, which saves a round trip for
    // each.
    xcb_void_cookie_t cookies[std::size(kLockVariants)];
    for (std::size_t i = 0; i < std::size(kLockVariants); ++i)
        cookies[i] = xcb_grab_key_checked(_connection, 0, _root, mask | kLockVariants[i], keyCode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    // The loop goes on after a refusal, because the answer of each checked request has to be
    // collected. The error is the caller's to free.
    for (auto cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Drop the variants that did succeed; the combination belongs to
        // another client.
        releaseGrab(grabbed);
        return Outcome::refused;
    }
    // Stored only once every variant is held; until then releaseGrab() must not find the
    // combination in the table. An id in use must be ungrabbed first, as insert() replaces its
    // entry.
    _grabs.insert(id, grabbed);
    return Outcome::registered;
}

// The entry must already be out of _grabs, otherwise it would find itself there and nothing would
// be ungrabbed.
void X11HotKeys::releaseGrab(const Grab &grab) {
    // Another id may hold the same combination (the same binding twice).
    for (const Grab &other : std::as_const(_grabs))
        if (other.keyCode == grab.keyCode && other.modifiers == grab.modifiers) return;
    for (quint16 lock : kLockVariants) xcb_ungrab_key(_connection, grab.keyCode, _root, grab.modifiers | lock);
    // No reply is awaited here, so the requests could otherwise stay in xcb's output buffer.
    xcb_flush(_connection);
}

void X11HotKeys::ungrab(quint32 id) {
    const auto it = _grabs.find(id);
    if (it == _grabs.end()) return;
    // Copied, because erasing ends the life of the entry that the iterator points to.
    const Grab grab = *it;
    _grabs.erase(it);
    releaseGrab(grab);
}

void X11HotKeys::ungrabAll() {
    // The ids are copied first, since ungrab() changes the table.
    const QList<quint32> ids = _grabs.keys();
    for (quint32 id : ids) ungrab(id);
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t" || _grabs.isEmpty()) return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit marks an event sent by a client through SendEvent; without it the type compares
    // as usual.
    const quint8 type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->root != _root) return false;
    const quint16 state = key->state & kRelevantModifiers;

    std::optional<quint32> match;
    for (auto it = _grabs.cbegin(); it != _grabs.cend(); ++it) {
        if (it->keyCode == key->detail && it->modifiers == state) {
            match = it.key();
            break;
        }
    }
    if (type == XCB_KEY_RELEASE) {
        // Noted for any key, matched or not: in auto-repeat the release comes first, and the press
        // that follows is compared with it.
        _lastRelease.insert(key->detail, key->time);
        return match.has_value();
    }
    if (!match) return false;
    const auto released = _lastRelease.constFind(key->detail);
    // A release and a press both stamped 5000 are a repeat; a press at 5120 after that release is
    // a new one.
    const bool autoRepeat = released != _lastRelease.constEnd() && *released == key->time;
    if (!autoRepeat) Q_EMIT pressed(*match);
    // A repeat is taken from Qt as well, although it emits nothing.
    return true;
}

}  // namespace moravine
