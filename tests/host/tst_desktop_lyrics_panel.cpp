// The host's desktop lyric panel on a real X display (the virtual display
// the test script starts): the replies and argument errors of its channel,
// the panel window's kind (frameless, on top, no focus, every desktop), the
// size measured for its text, the lock making it click-through, where it
// opens (default spot, the saved origin, an origin outside every screen) and
// what it draws, kept as a screenshot.

#include "desktop_lyrics/desktop_lyrics_window_plugin.h"
#include "host_window.h"
#include "support/test_env.h"

#include <QCborMap>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

using namespace moravine;

namespace {

// One plugin joined to a messenger pair: tests speak through appEnd, the plugin listens on
// hostEnd. The plugin holds a raw pointer to hostEnd, so it is declared last and therefore
// destroyed first.
struct PanelUnderTest {
    PanelUnderTest() {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        plugin = std::make_unique<DesktopLyricsWindowPlugin>(hostEnd.get());
    }
    // Sends one method call and runs the event loop until its reply arrives, so tests read as if
    // the channel were synchronous. Anything but a success reply becomes an empty map, whose
    // missing fields then fail the caller's comparisons.
    QCborMap call(const QString &method, const QCborValue &arguments = QCborMap()) {
        std::optional<MethodResponse> response;
        MethodChannel(DesktopLyricsWindowPlugin::channelName, appEnd.get())
            .invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
        // QTRY_VERIFY leaves its function with a plain return when it fails, which does not
        // compile in a function that returns a map. The lambda gives it a void function to leave,
        // and the check below handles the missing response.
        [&] { QTRY_VERIFY(response.has_value()); }();
        if (!response || response->kind != MethodResponse::Kind::success) return {};
        return response->value.toMap();
    }
    QCborMap show(const QString &text) { return call(QStringLiteral("show"), QCborMap{{QStringLiteral("text"), text}}); }

    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    std::unique_ptr<DesktopLyricsWindowPlugin> plugin;
};

// A complete set of "configure" arguments. The colour is passed as qint64 because 0xFFFFFFFF does
// not fit a signed 32-bit int.
QCborMap style(double opacity, double size, const QString &alignment, bool reset) {
    return QCborMap{{QStringLiteral("backgroundOpacity"), opacity},
                    {QStringLiteral("textColor"), qint64(0xFFFFFFFF)},
                    {QStringLiteral("fontSize"), size},
                    {QStringLiteral("textAlignment"), alignment},
                    {QStringLiteral("resetPosition"), reset}};
}

// A missing key or a value that is not a string gives an empty string, so a wrong reply shows up
// as a failed comparison.
QString text(const QCborMap &map, const char *key) { return map.value(QLatin1String(key)).toString(); }

QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The panel's default spot for a `size` panel: centred, its bottom edge at
// 16 % of the available height above the bottom (no other window of the app
// is shown here, so nothing is in the way).
QPoint defaultOrigin(QSize size) {
    // For an available area of 1280 x 1000 at 0,0 and a panel of 300 x 56, the bottom edge is at
    // 840, and the origin is 640 - 150 = 490 across and 840 - 56 = 784 down.
    const QRect area = availableArea();
    const double bottomEdge = area.y() + 0.84 * area.height();
    return QPointF(area.x() + area.width() / 2.0 - size.width() / 2.0, bottomEdge - size.height()).toPoint();
}

// Asks the X server itself for the window's desktop number, over a connection of its own, so the
// answer does not come from Qt's idea of the window. A missing atom or property gives 0, which
// cannot be mistaken for the "every desktop" value 0xFFFFFFFF.
quint32 desktopProperty(WId window) {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const QByteArray name("_NET_WM_DESKTOP");
    // The 1 means "only if it exists": the lookup does not create the atom, and without it there
    // can be no such property to read.
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    quint32 value = 0;
    if (atom) {
        // The length of 1 counts 32-bit units, so a good reply is exactly 4 bytes. A property of
        // another type comes back with no value and fails the length check.
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<quint32 *>(xcb_get_property_value(reply));
        // xcb replies belong to the caller and are released with free(), which accepts the null of
        // a failed request.
        std::free(reply);
        std::free(atom);
    }
    xcb_disconnect(c);
    return value;
}

}  // namespace

class DesktopLyricsPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase() skips every test of the class, so the tests below can rely on a
        // real X window.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display");
    }
    // Runs before each test and each data row. An origin saved by an earlier one would otherwise
    // decide where the next panel opens.
    void init() { QSettings().remove(DesktopLyricsWindowPlugin::originKey); }

    // Each row is one call with a single wrong or missing argument and the exact message it must
    // bring back.
    void argumentErrorsComeBackAsStatuses_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborMap>("arguments");
        QTest::addColumn<QString>("message");
        // Start from a complete style and take one key away, so that nothing else can be the cause
        // of the error.
        QCborMap noReset = style(0.3, 22, QStringLiteral("left"), false);
        noReset.remove(QStringLiteral("resetPosition"));
        QTest::newRow("configure without resetPosition") << "configure" << noReset
                                                         << "The resetPosition argument is missing or invalid.";
        // 13.9 and 36.5 lie just outside the range of 14 to 36, so a limit checked after rounding
        // to whole numbers could let them pass.
        QTest::newRow("configure size 13.9") << "configure" << style(0.3, 13.9, "left", false)
                                             << "The fontSize argument must be between 14 and 36.";
        QTest::newRow("configure size 36.5") << "configure" << style(0.3, 36.5, "left", false)
                                             << "The fontSize argument must be between 14 and 36.";
        // Every ordering comparison with NaN is false, so a check written as "below 14 or above
        // 36" would accept it. It has to be refused like any other size out of range.
        QTest::newRow("configure size NaN") << "configure" << style(0.3, qQNaN(), "left", false)
                                            << "The fontSize argument must be between 14 and 36.";
        QTest::newRow("configure opacity") << "configure" << style(1.5, 20, "left", false)
                                           << "The backgroundOpacity argument must be between 0 and 1.";
        QTest::newRow("configure alignment") << "configure" << style(0.5, 20, "middle", false)
                                             << "The textAlignment argument must be left, center, right, or split.";
        QTest::newRow("show without text") << "show" << QCborMap() << "The lyrics text argument is missing or invalid.";
        // Both colours and the text are present, so the progress above 1 is what makes this frame
        // invalid.
        QTest::newRow("word frame progress 1.5")
            << "updateWordByWord"
            << QCborMap{{QStringLiteral("text"), QStringLiteral("a")}, {QStringLiteral("baseColor"), 1},
                        {QStringLiteral("wordColor"), 2}, {QStringLiteral("progress"), 1.5}}
            << "The word-by-word lyrics arguments are invalid.";
        // A string is not taken as a truth value: the argument must be a real boolean.
        QTest::newRow("lock as text") << "setLocked" << QCborMap{{QStringLiteral("locked"), QStringLiteral("yes")}}
                                      << "The locked argument is missing or invalid.";
    }

    void argumentErrorsComeBackAsStatuses() {
        QFETCH(QString, method);
        QFETCH(QCborMap, arguments);
        QFETCH(QString, message);
        PanelUnderTest t;
        // A good style goes first, so there is something the failed call could spoil. Every bad
        // style in the rows differs from it in size or alignment: the opacity row also has size
        // 20, for instance, but is aligned left.
        const QCborMap before = t.call(QStringLiteral("configure"), style(0.4, 20, QStringLiteral("right"), false));
        QCOMPARE(text(before, "state"), QStringLiteral("updated"));
        QVERIFY2(!t.plugin->panel(), "a style before any line makes no panel");
        const QCborMap reply = t.call(method, arguments);
        QCOMPARE(text(reply, "state"), QStringLiteral("error"));
        QCOMPARE(text(reply, "message"), message);
        // The replies name this platform on an X display as well, so callers cannot use the field
        // to tell which system they run on.
        QCOMPARE(text(reply, "platform"), QStringLiteral("macos"));
        // Nothing of the failed call applied.
        QCOMPARE(t.plugin->overlayView().fontSize, 20.0);
        QCOMPARE(t.plugin->overlayView().alignment, QStringLiteral("right"));
        // getStatus keeps reporting the error.
        QCOMPARE(text(t.call(QStringLiteral("getStatus")), "state"), QStringLiteral("error"));
    }

    void panelIsAFramelessToolWindowOnEveryDesktop() {
        PanelUnderTest t;
        const QCborMap reply = t.show(QStringLiteral("Across the sky"));
        QCOMPARE(text(reply, "state"), QStringLiteral("visible"));
        QVERIFY(reply.value(QStringLiteral("isVisible")).toBool());
        QVERIFY(reply.value(QStringLiteral("canDrawOverlays")).toBool());
        // panel() is null until there is a line to show; the first "show" creates the window.
        DesktopLyricsPanel *panel = t.plugin->panel();
        QVERIFY(panel);
        // The window must be up before its desktop property is read from the X server further
        // down.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const Qt::WindowFlags flags = panel->flags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Qt::Tool is a window type that shares bits with Popup and Dialog, so the whole type is
        // compared instead of testing a flag.
        QCOMPARE(panel->type(), Qt::Tool);
        // A new panel starts unlocked and therefore takes mouse input.
        QVERIFY(!flags.testFlag(Qt::WindowTransparentForInput));
        // Without an alpha channel in the surface the background opacity could not let the desktop
        // show through.
        QVERIFY(panel->format().hasAlpha());
        QVERIFY(QGuiApplication::focusWindow() != panel);
        // By the window manager convention this value means the window is on all desktops.
        QCOMPARE(desktopProperty(panel->winId()), quint32(0xFFFFFFFF));

        // Called with an undefined value in place of a map: this method needs no arguments.
        const QCborMap capability = t.call(QStringLiteral("getCapability"), QCborValue());
        QCOMPARE(text(capability, "platform"), QStringLiteral("macos"));
        QVERIFY(capability.value(QStringLiteral("supportsClickThrough")).toBool());
        QVERIFY(capability.value(QStringLiteral("supportsLockPosition")).toBool());
        // The virtual display runs no compositing manager: said, not hidden.
        QCOMPARE(capability.value(QStringLiteral("supportsTransparentWindow")).toBool(),
                 DesktopLyricsWindowPlugin::supportsTransparency());
        // Only the opening sentence is fixed here; what follows it is left open.
        QVERIFY(text(t.call(QStringLiteral("getStatus")), "message").startsWith(QStringLiteral("macOS lyrics overlay is ready.")));

        // Hide orders it out; the status says so.
        const QCborMap hidden = t.call(QStringLiteral("hide"));
        QCOMPARE(text(hidden, "state"), QStringLiteral("hidden"));
        QVERIFY(!hidden.value(QStringLiteral("isVisible")).toBool());
        // The old pointer is still good after "hide", because the panel is only hidden. "dispose"
        // is different: after it panel() is null.
        QVERIFY(!panel->isVisible());
    }

    // Also pins the default style: no "configure" is sent, yet the panel must come out as for size
    // 22.
    void panelTakesTheMeasuredSize() {
        PanelUnderTest t;
        const QString line = QStringLiteral("Every word of this line");
        t.show(line);
        QVERIFY(t.plugin->panel());
        // The same font the panel has to measure with. A plain weight or a size in points would
        // give another width and fail the comparison.
        QFont font;
        font.setBold(true);
        font.setPixelSize(22);
        // The expected width is this advance plus two insets of 19, rounded up so that the last
        // glyph is not cut. The height is one line of 32 plus two insets of 12, which makes 56.
        const double width = QFontMetricsF(font).horizontalAdvance(line);
        // Insets 19 and 12, line height 32 for size 22.
        QCOMPARE(t.plugin->panel()->size(), QSize(int(std::ceil(38 + width)), 56));
        // A shorter second line adds a line, not width.
        t.call(QStringLiteral("update"), QCborMap{{QStringLiteral("text"), line + QStringLiteral("\nshort")}});
        // Two lines of 32 and the same two insets of 12 make 88. The width still follows the
        // longer first line.
        QCOMPARE(t.plugin->panel()->size(), QSize(int(std::ceil(38 + width)), 88));
        // The Part's rule for size 14: insets 18 and 10, line height 21.
        QCOMPARE(LyricsOverlayView::horizontalInset(14), 18);
        // These are checked at 14 and 36, the two ends of the allowed range of font sizes.
        QCOMPARE(LyricsOverlayView::verticalInset(36), 20);
        QCOMPARE(LyricsOverlayView::lineHeight(36), 53);
        QCOMPARE(LyricsOverlayView::secondaryFontSize(14), 12.0);
        // A very long line stops at 0.88 of the available width.
        t.call(QStringLiteral("update"), QCborMap{{QStringLiteral("text"), line.repeated(20)}});
        // On an available width of 1280, for example, 0.88 gives 1126.4 and the panel is 1127
        // wide.
        QCOMPARE(t.plugin->panel()->width(), int(std::ceil(0.88 * availableArea().width())));
        // Blank text: no content, the panel goes out of sight.
        const QCborMap blank = t.show(QStringLiteral("   "));
        // The two fields differ on purpose here: "state" stays at what was asked for, while
        // "isVisible" tells whether the window can be seen.
        QCOMPARE(text(blank, "state"), QStringLiteral("visible"));
        QVERIFY(!blank.value(QStringLiteral("isVisible")).toBool());
    }

    void lockMakesThePanelClickThrough() {
        PanelUnderTest t;
        // Remembered before any panel exists.
        QCOMPARE(text(t.call(QStringLiteral("setLocked"), QCborMap{{QStringLiteral("locked"), true}}), "message"),
                 QStringLiteral("Lyrics overlay locked with click-through enabled."));
        // The panel is created only now and must take over the lock that was set before it
        // existed.
        t.show(QStringLiteral("Locked line"));
        QVERIFY(t.plugin->panel()->flags().testFlag(Qt::WindowTransparentForInput));
        const QCborMap unlocked = t.call(QStringLiteral("setLocked"), QCborMap{{QStringLiteral("locked"), false}});
        QCOMPARE(text(unlocked, "message"), QStringLiteral("Lyrics overlay unlocked and draggable."));
        QCOMPARE(text(unlocked, "state"), QStringLiteral("visible"));  // unchanged by the lock
        QVERIFY(!t.plugin->panel()->flags().testFlag(Qt::WindowTransparentForInput));
        // Locked again while the panel is showing, so the flag is seen to be set on a living
        // window as well as at creation. The drag below relies on this lock.
        t.call(QStringLiteral("setLocked"), QCborMap{{QStringLiteral("locked"), true}});
        QVERIFY(t.plugin->panel()->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(t.call(QStringLiteral("getCapability"), QCborValue()).value(QStringLiteral("isLocked")).toBool());

        // A locked view ignores drags; unlocked, drags move the panel.
        LyricsOverlayView &view = const_cast<LyricsOverlayView &>(t.plugin->overlayView());
        // The view's mouse handlers are called directly, with no pointer events from the display.
        // That reaches the view even while the window lets input through, so its own check of the
        // lock is what gets tested.
        const QPoint before = t.plugin->panel()->position();
        view.mouseDown(QPointF(100, 100));
        view.mouseDragged(QPointF(130, 90));
        QCOMPARE(t.plugin->panel()->position(), before);
        t.call(QStringLiteral("setLocked"), QCborMap{{QStringLiteral("locked"), false}});
        view.mouseDown(QPointF(100, 100));
        view.mouseDragged(QPointF(130, 90));
        view.mouseUp();
        // The panel moves by the distance from the press: 130 - 100 = 30 to the right and 90 - 100
        // = -10, which is up.
        QCOMPARE(t.plugin->panel()->position(), before + QPoint(30, -10));
        // The new corner must be in the settings by the time the button is released, in the same
        // text form that parseOrigin() reads.
        QCOMPARE(QSettings().value(DesktopLyricsWindowPlugin::originKey).toString(),
                 DesktopLyricsWindowPlugin::formatOrigin(QPointF(before + QPoint(30, -10))));
        view.mouseDragged(QPointF(200, 200));  // no press: nothing
        QCOMPARE(t.plugin->panel()->position(), before + QPoint(30, -10));
    }

    void savedOriginRoundTripAndClamping() {
        PanelUnderTest t;
        t.show(QStringLiteral("Where am I"));
        DesktopLyricsPanel *panel = t.plugin->panel();
        // init() removed the saved origin, so the first panel has to open at the default spot.
        QCOMPARE(panel->position(), defaultOrigin(panel->size()));
        // Opening at the default spot already saves an origin, without any drag.
        const QString saved = QSettings().value(DesktopLyricsWindowPlugin::originKey).toString();
        QCOMPARE(DesktopLyricsWindowPlugin::parseOrigin(saved)->toPoint(), panel->position());

        // Released and shown again: placed at the saved origin.
        t.call(QStringLiteral("setLocked"), QCborMap{{QStringLiteral("locked"), false}});
        // Written while the panel still stands at its default spot. If "dispose" saved the panel's
        // position on its way out, this value would be lost and the next panel would not open at
        // 200,150.
        QSettings().setValue(DesktopLyricsWindowPlugin::originKey, QStringLiteral("200.0,150.0"));
        QCOMPARE(text(t.call(QStringLiteral("dispose")), "state"), QStringLiteral("disposed"));
        // The panel goes away with "dispose", so the pointer is fetched again after every later
        // "show".
        QVERIFY(!t.plugin->panel());
        t.show(QStringLiteral("Where am I"));
        QCOMPARE(t.plugin->panel()->position(), QPoint(200, 150));

        // A corner on a monitor that is gone: back inside the screen.
        QSettings().setValue(DesktopLyricsWindowPlugin::originKey, QStringLiteral("5000.0,-300.0"));
        t.call(QStringLiteral("dispose"));
        t.show(QStringLiteral("Where am I"));
        // 5000 is past the right edge and -300 above the top, so the panel must end up against
        // both of these edges with its whole size inside.
        const QRect placed = t.plugin->panel()->geometry();
        QVERIFY2(availableArea().contains(placed),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        QCOMPARE(placed.right(), availableArea().right());
        QCOMPARE(placed.top(), availableArea().top());

        // "configure" with a reset while no panel exists forgets the origin.
        t.call(QStringLiteral("dispose"));
        // The last argument is the reset. It has to clear the stored origin even though there is
        // no window to move.
        t.call(QStringLiteral("configure"), style(0.35, 22, QStringLiteral("center"), true));
        QVERIFY(!QSettings().contains(DesktopLyricsWindowPlugin::originKey));
        t.show(QStringLiteral("Where am I"));
        QCOMPARE(t.plugin->panel()->position(), defaultOrigin(t.plugin->panel()->size()));

        // A longer line keeps the top edge and the horizontal centre.
        const QRect before = t.plugin->panel()->geometry();
        // "update" resizes the panel where it stands; it must not go back to the default spot,
        // which is worked out from the bottom edge and would move the top if the height changed.
        t.call(QStringLiteral("update"), QCborMap{{QStringLiteral("text"), QStringLiteral("Where am I now, so far away")}});
        const QRect after = t.plugin->panel()->geometry();
        QCOMPARE(after.top(), before.top());
        // An odd difference in width cannot be split evenly into whole pixels, so the centre may
        // shift by one.
        QVERIFY(std::abs(after.center().x() - before.center().x()) <= 1);
    }

    // The stored text is two numbers with a comma between them. Empty fields are skipped, but
    // blanks, extra numbers and units make it unreadable, and then there is no origin at all
    // instead of a half-read one.
    void originTextForm_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("plain") << "640.0,137.5" << true << QPointF(640, 137.5);
        // Empty fields do not count, so two numbers remain and the text is readable.
        QTest::newRow("two commas") << "100,,200" << true << QPointF(100, 200);
        QTest::newRow("leading blank") << " 100,200" << false << QPointF();
        QTest::newRow("three numbers") << "1,2,3" << false << QPointF();
        QTest::newRow("one number") << "100" << false << QPointF();
        // A field must be a number to its very end; reading just the leading digits would wrongly
        // give 200.
        QTest::newRow("trailing text") << "100,200px" << false << QPointF();
    }

    void originTextForm() {
        QFETCH(QString, stored);
        QFETCH(bool, readable);
        QFETCH(QPointF, point);
        const auto origin = DesktopLyricsWindowPlugin::parseOrigin(stored);
        QCOMPARE(origin.has_value(), readable);
        // An unreadable text gives an empty optional, which must not be dereferenced.
        if (readable) QCOMPARE(*origin, point);
        // The written form always has one decimal, so 640 becomes "640.0", matching the "plain"
        // row above.
        QCOMPARE(DesktopLyricsWindowPlugin::formatOrigin(QPointF(640, 137.5)), QStringLiteral("640.0,137.5"));
    }

    void drawsTheSungPartOfAWord() {
        PanelUnderTest t;
        t.call(QStringLiteral("configure"), style(0.6, 30, QStringLiteral("center"), false));
        // The line is centred and a progress of 0.4 ends before its middle, so the sung colour may
        // appear in the left half only. The two colours are far enough apart to be told from each
        // other by pixel.
        const QCborMap frame{{QStringLiteral("text"), QStringLiteral("Sing along now")},
                             {QStringLiteral("secondaryText"), QStringLiteral("the second line")},
                             {QStringLiteral("baseColor"), qint64(0xFFFFFFFF)},
                             {QStringLiteral("wordColor"), qint64(0xFF4FC3F7)},
                             {QStringLiteral("progress"), 0.4},
                             {QStringLiteral("leftToRightFill"), false}};
        t.show(QStringLiteral("Sing along now"));
        QCOMPARE(text(t.call(QStringLiteral("updateWordByWord"), frame), "message"),
                 QStringLiteral("macOS desktop lyrics word progress updated."));
        DesktopLyricsPanel *panel = t.plugin->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // What the view draws, on a transparent image of the panel's size.
        QImage image(panel->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content, and leftover pixels could be counted as sung colour.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved and its pixels are read.
            QPainter painter(&image);
            t.plugin->overlayView().draw(painter, QSizeF(panel->size()));
        }
        QVERIFY(image.save(test::artifactsDir() + QStringLiteral("/desktop_lyrics_panel_word_fill.png")));
        // The window itself, as the X server shows it.
        QTest::qWait(200);
        // This picture comes from the display, so it covers what the image above cannot: that the
        // window really painted the view.
        const QImage onScreen = panel->screen()->grabWindow(panel->winId()).toImage();
        QVERIFY(onScreen.save(test::artifactsDir() + QStringLiteral("/desktop_lyrics_panel_on_screen.png")));

        // Sung colour on the left of the primary line, none on its right.
        const auto isWordColour = [](QRgb p) {
            // The image stores premultiplied colours and pixel() returns them as stored, so they
            // are converted back before they are compared.
            const QColor c = QColor::fromRgba(qUnpremultiply(p));
            // The alpha limit drops the faint edge pixels of the glyphs, and the tolerance of 30
            // per channel allows for blending.
            return c.alpha() > 200 && std::abs(c.red() - 0x4F) < 30 && std::abs(c.green() - 0xC3) < 30 &&
                   std::abs(c.blue() - 0xF7) < 30;
        };
        // Only the rows of the primary line are searched, so the secondary line below it cannot
        // add to either count.
        const int lineTop = LyricsOverlayView::verticalInset(30);
        const int lineBottom = lineTop + LyricsOverlayView::lineHeight(30);
        int left = 0;
        int right = 0;
        for (int y = lineTop; y < lineBottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (isWordColour(image.pixel(x, y))) (x < image.width() / 2 ? left : right)++;
        // The limit is low because it only has to prove that there is a fill; how far it reaches
        // is checked by the right half staying at 0.
        QVERIFY2(left > 20, qPrintable(QString::number(left)));
        QCOMPARE(right, 0);
        // The screenshot from the display shows the same fill.
        int shown = 0;
        // The alpha bits are set to opaque first, since a grabbed pixel may carry a lower alpha
        // and would then fail the limit in isWordColour.
        for (int y = 0; y < onScreen.height(); ++y)
            for (int x = 0; x < onScreen.width(); ++x) shown += isWordColour(onScreen.pixel(x, y) | 0xFF000000);
        QVERIFY2(shown > 20, qPrintable(QString::number(shown)));

        // Character mode: at 0.5 over "abcde" two characters are sung, the
        // third is half way.
        const QList<QRectF> rects =
            t.plugin->overlayView().characterRects(QStringLiteral("abcde"), QRectF(10, 0, 500, 40), true);
        // One rectangle per character, in reading order and without overlap, so that a part of the
        // characters can stand for a part of the progress: 0.5 of 5 is 2.5.
        QCOMPARE(rects.size(), 5);
        QVERIFY(rects[0].right() <= rects[1].left() + 0.01);
        // The halfway colour of the character being sung. The tolerance is needed because colour
        // channels are stored as integers and cannot hold exactly 0.5.
        QVERIFY(std::abs(LyricsOverlayView::blend(Qt::black, Qt::white, 0.5).redF() - 0.5f) < 0.01f);
    }

    // Each later frame of the same line reaches the screen: the window is
    // painted again although its size stays the same.
    void laterWordFramesReachTheScreen() {
        PanelUnderTest t;
        t.call(QStringLiteral("configure"), style(0.6, 30, QStringLiteral("center"), false));
        // Frames differ in their progress only, so the text and with it the panel's size stay the
        // same.
        const auto frame = [](double progress) {
            return QCborMap{{QStringLiteral("text"), QStringLiteral("Sing along now")},
                            {QStringLiteral("baseColor"), qint64(0xFFFFFFFF)},
                            {QStringLiteral("wordColor"), qint64(0xFF4FC3F7)},
                            {QStringLiteral("progress"), progress},
                            {QStringLiteral("leftToRightFill"), false}};
        };
        // A word frame creates the panel by itself; no "show" has to come first.
        t.call(QStringLiteral("updateWordByWord"), frame(0.0));
        DesktopLyricsPanel *panel = t.plugin->panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QSize size = panel->size();
        // Grabs the window afresh on every call, so the count follows what is on the display at
        // that moment and not what the view would draw.
        const auto sungPixels = [&] {
            const QImage onScreen = panel->screen()->grabWindow(panel->winId()).toImage();
            int count = 0;
            for (int y = 0; y < onScreen.height(); ++y)
                for (int x = 0; x < onScreen.width(); ++x) {
                    // This QColor constructor ignores the alpha of the pixel, so no mask is needed
                    // as in the test above.
                    const QColor c(onScreen.pixel(x, y));
                    count += std::abs(c.red() - 0x4F) < 30 && std::abs(c.green() - 0xC3) < 30 &&
                             std::abs(c.blue() - 0xF7) < 30;
                }
            return count;
        };
        // Gives the first frame time to be painted. The zero that follows should come from a line
        // without any sung part, not from an empty window.
        QTest::qWait(200);
        QCOMPARE(sungPixels(), 0);
        t.call(QStringLiteral("updateWordByWord"), frame(1.0));
        // With no change of size nothing else asks the window to repaint, so the new frame itself
        // has to do it.
        QCOMPARE(panel->size(), size);
        // Painting happens later than the reply, so the screen is grabbed again and again until
        // the fill appears or the time runs out.
        QTRY_VERIFY2(sungPixels() > 100, "the filled line never reached the screen");
    }

    // A panel resting on the bottom of the screen that grows to two lines
    // grows upwards as far as it must: it stays on the screen.
    void aGrowingPanelStaysOnTheScreen() {
        PanelUnderTest t;
        t.call(QStringLiteral("configure"), style(0.6, 30, QStringLiteral("center"), false));
        t.show(QStringLiteral("One line"));
        DesktopLyricsPanel *panel = t.plugin->panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QRect area = availableArea();
        // QRect::bottom() is the last row inside the area, so one is added to get the edge. With
        // rows 0 to 799 and a height of 56 the panel goes to y = 744 and covers rows 744 to 799.
        panel->setPosition(panel->x(), area.bottom() + 1 - panel->height());
        // Moves go through the X server and take effect later. The frame must not be sent before
        // the panel really rests on the bottom.
        QTRY_COMPARE(panel->geometry().bottom(), area.bottom());
        const int oneLine = panel->height();
        // The secondary text adds a line. Growing with the top edge kept in place would now push
        // the panel below the screen.
        t.call(QStringLiteral("updateWordByWord"),
               QCborMap{{QStringLiteral("text"), QStringLiteral("One line")},
                        {QStringLiteral("secondaryText"), QStringLiteral("and its translation")},
                        {QStringLiteral("baseColor"), qint64(0xFFFFFFFF)},
                        {QStringLiteral("wordColor"), qint64(0xFF4FC3F7)},
                        {QStringLiteral("progress"), 0.5},
                        {QStringLiteral("leftToRightFill"), false}});
        // The resize also arrives late, so the position is checked only once the new height is
        // there.
        QTRY_VERIFY(panel->height() > oneLine);
        QVERIFY2(area.contains(panel->geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(panel->x())
                                .arg(panel->y())
                                .arg(panel->width())
                                .arg(panel->height())));
    }

    // Runs last: it ends the application's event loop.
    void closingTheMainWindowQuitsWhileThePanelShows() {
        // Uses the real main window, which brings its own messenger, in place of PanelUnderTest.
        // It is deleted by hand after the event loop has ended.
        auto *window = new MainHostWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        std::optional<MethodResponse> response;
        MethodChannel(DesktopLyricsWindowPlugin::channelName, &window->appMessenger())
            .invokeMethod(QStringLiteral("show"), QCborMap{{QStringLiteral("text"), QStringLiteral("Still here")}},
                          [&](const MethodResponse &r) { response = r; });
        QTRY_VERIFY(response.has_value());
        QVERIFY(response->value.toMap().value(QStringLiteral("isVisible")).toBool());
        // Closed from a timer because exec() has to be running by then; the timer starts counting
        // now but fires inside the loop.
        QTimer::singleShot(50, window, [window] { window->close(); });
        // A guard against hanging: if the visible panel kept the application alive, the loop would
        // end with 99 after ten seconds and the comparison would fail.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        // Returns 0 only if closing the main window was enough to quit, with the panel still
        // showing.
        QCOMPARE(QCoreApplication::exec(), 0);
        delete window;
    }
};

int main(int argc, char *argv[]) {
    // Has to come before the platform is chosen below, so that the choice made there is the last
    // word, and before the application object, which reads QT_QPA_PLATFORM when it is built.
    moravine::test::prepareIsolatedEnvironment();
    // The panel needs a real window system, whatever the suite's default.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    // Must be set before the application object exists. It fixes the scale between points and
    // pixels, so it does not depend on what the display reports.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QGuiApplication app(argc, argv);
    // QSettings objects made without arguments take their storage place from this name, so the
    // tests and the plugin look at the same saved origin.
    app.setApplicationName(QStringLiteral("MoravineTest"));
    DesktopLyricsPanelTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop_lyrics_panel.moc"
