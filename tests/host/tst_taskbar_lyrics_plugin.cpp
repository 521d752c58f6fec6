// The host's tray lyric on the virtual X display, which runs no tray host:
// switching it on is answered "unsupported" and every status says the tray
// is unavailable, while the line, the syllable timings, the position and
// the style are still checked and kept; how far the line is sung along a
// clock the test moves; the context menu's commands reaching the app; and,
// with a tray host that tells a given icon size (or none), where the line
// is shown.

#include "taskbar_lyrics/taskbar_lyrics_plugin.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QTextDocument>

#include <QCborArray>
#include <QCborMap>
#include <QtWidgets/QApplication>
#include <QAction>
#include <QtWidgets/QSystemTrayIcon>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

struct TrayUnderTest {
    explicit TrayUnderTest(TrayHost trayHost = {}) {
        // Qt's tray icon, whatever the session bus runs: no status notifier
        // watcher is looked for (tst_taskbar_lyrics_status_notifier has one).
        if (!trayHost.statusNotifierBus) trayHost.statusNotifierBus = QDBusConnection(QStringLiteral("no-status-notifier-bus"));
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        plugin = std::make_unique<TaskbarLyricsPlugin>(hostEnd.get(), [this] { return now; }, std::move(trayHost));
        MethodChannel(TaskbarLyricsPlugin::channelName, appEnd.get())
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                if (call.method == QLatin1String("taskbarCommand"))
                    commands.append(call.arguments.toMap().value(QStringLiteral("command")).toString());
                result.success();
            });
    }
    MethodResponse call(const QString &method, const QCborValue &arguments = QCborMap()) {
        std::optional<MethodResponse> response;
        MethodChannel(TaskbarLyricsPlugin::channelName, appEnd.get())
            .invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
        [&] { QTRY_VERIFY(response.has_value()); }();
        return response.value_or(MethodResponse{});
    }
    MethodResponse line(const QString &text, const QCborArray &syllables) {
        return call(QStringLiteral("updateLyricLine"),
                    QCborMap{{QStringLiteral("text"), text}, {QStringLiteral("syllables"), syllables}});
    }
    MethodResponse progress(const QCborValue &position, std::optional<bool> playing = std::nullopt) {
        QCborMap args{{QStringLiteral("positionMs"), position}};
        if (playing) args.insert(QStringLiteral("isPlaying"), *playing);
        return call(QStringLiteral("updatePlaybackProgress"), args);
    }

    std::chrono::steady_clock::time_point now{std::chrono::seconds(50)};
    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    std::unique_ptr<TaskbarLyricsPlugin> plugin;
    QStringList commands;
};

// Rows that cross the base colour (grey) and the highlight (red).
struct Ink {
    int first = -1, last = -1, lastRed = -1, firstGrey = -1, top = -1, bottom = -1;
};
Ink inkOf(const QImage &image) {
    Ink ink;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 160) continue;
            if (ink.first < 0) ink.first = x;
            ink.last = x;
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ink.lastRed = x;
            if (std::abs(c.red() - c.green()) < 12 && c.red() > 150 && ink.firstGrey < 0) ink.firstGrey = x;
        }
    return ink;
}

QCborMap syllable(const QString &text, QCborValue start, QCborValue end) {
    return QCborMap{{QStringLiteral("text"), text}, {QStringLiteral("startMs"), start}, {QStringLiteral("endMs"), end}};
}

}  // namespace

class TaskbarLyricsPluginTest : public QObject {
    Q_OBJECT
private slots:
    void withoutATrayHostSwitchingOnIsUnsupported() {
        if (TaskbarLyricsPlugin::isTrayAvailable()) QSKIP("a tray host runs on this display");
        TrayUnderTest t;
        const MethodResponse on = t.call(QStringLiteral("setTaskbarLyricsEnabled"),
                                         QCborMap{{QStringLiteral("enabled"), true}});
        QCOMPARE(on.kind, MethodResponse::Kind::error);
        QCOMPARE(on.code, QStringLiteral("unsupported"));
        QCOMPARE(on.message, QStringLiteral("No system tray is available to show taskbar lyrics."));
        QVERIFY(!t.plugin->isShown());

        // What is sent meanwhile is kept, and the statuses say the tray is absent.
        const MethodResponse stored = t.line(QStringLiteral("ab"), QCborArray{syllable("ab", 1000, 2000)});
        QCOMPARE(stored.kind, MethodResponse::Kind::success);
        const QCborMap status = stored.value.toMap();
        QCOMPARE(status.value(QStringLiteral("available")).toBool(), false);
        QCOMPARE(status.value(QStringLiteral("isVisible")).toBool(), false);
        QCOMPARE(status.value(QStringLiteral("message")).toString(), QStringLiteral("Taskbar lyric line updated."));
        QCOMPARE(t.plugin->text(), QStringLiteral("ab"));
        QVERIFY2(!t.plugin->isAnimating(), "no redraws without an icon");

        const MethodResponse off = t.call(QStringLiteral("setTaskbarLyricsEnabled"),
                                          QCborMap{{QStringLiteral("enabled"), false}});
        QCOMPARE(off.value.toMap().value(QStringLiteral("message")).toString(), QStringLiteral("Taskbar lyrics disabled."));
        QCOMPARE(t.call(QStringLiteral("dispose")).value.toMap().value(QStringLiteral("message")).toString(),
                 QStringLiteral("Taskbar lyrics resources released."));
        QCOMPARE(t.call(QStringLiteral("noSuchMethod")).kind, MethodResponse::Kind::notImplemented);
    }

    void argumentErrors_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborValue>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("enabled as text") << "setTaskbarLyricsEnabled"
                                         << QCborValue(QCborMap{{QStringLiteral("enabled"), QStringLiteral("yes")}})
                                         << "enabled must be a bool.";
        QTest::newRow("line without map") << "updateLyricLine" << QCborValue(5)
                                          << "The text argument is missing or invalid.";
        QTest::newRow("syllable ends before it starts")
            << "updateLyricLine"
            << QCborValue(QCborMap{{QStringLiteral("text"), QStringLiteral("ab")},
                                   {QStringLiteral("syllables"), QCborArray{syllable("a", 0, 10), syllable("b", 20, 19)}}})
            << "Each syllable needs text, startMs and endMs.";
        QTest::newRow("position -1") << "updatePlaybackProgress"
                                     << QCborValue(QCborMap{{QStringLiteral("positionMs"), -1}})
                                     << "positionMs must be a non-negative integer.";
        QTest::newRow("style incomplete") << "setTaskbarStyle"
                                          << QCborValue(QCborMap{{QStringLiteral("color"), 1},
                                                                 {QStringLiteral("fontSize"), 12}})
                                          << "color, fontSize and followTheme are required.";
        for (double size : {9.5, 24.5})
            QTest::newRow(qPrintable(QStringLiteral("font %1").arg(size)))
                << "setTaskbarStyle"
                << QCborValue(QCborMap{{QStringLiteral("color"), 1}, {QStringLiteral("fontSize"), size},
                                       {QStringLiteral("followTheme"), true}})
                << "fontSize must be between 10 and 24.";
    }

    void argumentErrors() {
        QFETCH(QString, method);
        QFETCH(QCborValue, arguments);
        QFETCH(QString, message);
        TrayUnderTest t;
        t.line(QStringLiteral("kept"), {});
        const MethodResponse r = t.call(method, arguments);
        QCOMPARE(r.kind, MethodResponse::Kind::error);
        QCOMPARE(r.code, QStringLiteral("invalid_arguments"));
        QCOMPARE(r.message, message);
        QCOMPARE(t.plugin->text(), QStringLiteral("kept"));
        QCOMPARE(t.plugin->fontSize(), 13.0);
    }

    void styleLimitsAndColours() {
        TrayUnderTest t;
        for (double size : {10.0, 24.0}) {
            const auto r = t.call(QStringLiteral("setTaskbarStyle"),
                                  QCborMap{{QStringLiteral("color"), qint64(0x00112233)},
                                           {QStringLiteral("fontSize"), size},
                                           {QStringLiteral("followTheme"), false}});
            QCOMPARE(r.kind, MethodResponse::Kind::success);
            QCOMPARE(t.plugin->fontSize(), size);
        }
        // Alpha 0 reads as opaque, like alpha 255.
        QCOMPARE(t.plugin->highlightColor(), TaskbarLyricsPlugin::color(0xFF112233));
        QVERIFY(!t.plugin->followTheme());
    }

    void fillFollowsTheSyllablesAndTheClock() {
        TrayUnderTest t;
        t.line(QStringLiteral("ab"), QCborArray{syllable("ab", 1000, 2000)});
        t.progress(1500.7, false);
        QCOMPARE(t.plugin->effectivePositionMs(), qint64(1500));
        QCOMPARE(t.plugin->progressNow(), 0.5);

        // Playing: 250 ms after a report of 1000 the position is 1250.
        t.progress(1000, true);
        t.now += 250ms;
        QCOMPARE(t.plugin->effectivePositionMs(), qint64(1250));
        QCOMPARE(t.plugin->progressNow(), 0.25);
        // Without "isPlaying" the play state stays; paused, the clock no longer counts.
        t.progress(3000);
        QVERIFY(t.plugin->isPlaying());
        t.progress(1000, false);
        t.now += 5s;
        QCOMPARE(t.plugin->effectivePositionMs(), qint64(1000));

        // Before the current syllable the fill stops at its start; after the
        // last one the whole line is filled.
        t.line(QStringLiteral("one two"), QCborArray{syllable("one ", 0, 500), syllable("two", 800, 1200)});
        t.progress(600, false);
        QCOMPARE(t.plugin->progressNow(), 4.0 / 7.0);
        t.progress(5000, false);
        QCOMPARE(t.plugin->progressNow(), 1.0);
    }

    void offsetsSearchOnFromTheLastMatch() {
        const QList<TaskbarLyricSyllable> syllables{{QStringLiteral("la"), 0, 1},
                                                    {QStringLiteral("zz"), 1, 2},
                                                    {QStringLiteral("la"), 2, 3},
                                                    {QString(), 3, 4}};
        QCOMPARE(TaskbarLyricsPlugin::resolveOffsets(QStringLiteral("la la"), syllables),
                 (QList<qsizetype>{0, 2, 3, 5}));
    }

    void menuSendsCommandsToTheApp() {
        TrayUnderTest t;
        const QList<QAction *> actions = t.plugin->menuActions();
        QCOMPARE(actions.size(), 5);
        // Until the app gives its texts, the catalogue's in the active language.
        const AppLocalizations &l10n = AppLocalizations::of();
        QCOMPARE(actions[0]->text(), l10n.text(QStringLiteral("lyrics.trayPrevious")));
        QCOMPARE(actions[1]->text(), l10n.text(QStringLiteral("lyrics.trayPlay")));
        t.progress(0, true);
        QCOMPARE(actions[1]->text(), l10n.text(QStringLiteral("lyrics.trayPause")));
        QVERIFY(actions[3]->isSeparator());
        QCOMPARE(actions[4]->text(), l10n.text(QStringLiteral("lyrics.trayClose")));
        actions[0]->trigger();
        actions[1]->trigger();
        actions[2]->trigger();
        actions[4]->trigger();
        QTRY_COMPARE(t.commands, (QStringList{"previous", "playPause", "next", "close"}));
        QVERIFY(!t.plugin->isShown());
    }

    // The app gives the menu its texts in the UI language; the play entry
    // keeps following the playing state in the given words, a text left out
    // keeps the one shown, and a text of another type is refused.
    void menuTakesTheAppsTexts() {
        TrayUnderTest t;
        const QList<QAction *> actions = t.plugin->menuActions();
        const MethodResponse r = t.call(QStringLiteral("setMenuTexts"),
                                        QCborMap{{QStringLiteral("previous"), QStringLiteral("Previous")},
                                                 {QStringLiteral("play"), QStringLiteral("Play")},
                                                 {QStringLiteral("pause"), QStringLiteral("Pause")},
                                                 {QStringLiteral("close"), QStringLiteral("Close tray lyrics")}});
        QCOMPARE(r.kind, MethodResponse::Kind::success);
        QCOMPARE(r.value.toMap().value(QStringLiteral("message")).toString(), QStringLiteral("Taskbar menu texts updated."));
        QCOMPARE(actions[0]->text(), QStringLiteral("Previous"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Play"));
        QCOMPARE(actions[2]->text(), AppLocalizations::of().text(QStringLiteral("lyrics.trayNext")));
        QCOMPARE(actions[4]->text(), QStringLiteral("Close tray lyrics"));
        t.progress(0, true);
        QCOMPARE(actions[1]->text(), QStringLiteral("Pause"));
        t.progress(0, false);
        QCOMPARE(actions[1]->text(), QStringLiteral("Play"));

        const MethodResponse bad = t.call(QStringLiteral("setMenuTexts"), QCborMap{{QStringLiteral("next"), 3}});
        QCOMPARE(bad.kind, MethodResponse::Kind::error);
        QCOMPARE(bad.code, QStringLiteral("invalid_arguments"));
        QCOMPARE(actions[2]->text(), AppLocalizations::of().text(QStringLiteral("lyrics.trayNext")));
        QCOMPARE(t.call(QStringLiteral("setMenuTexts"), QCborValue(1)).kind, MethodResponse::Kind::error);
    }

    // Without an icon on screen no line is drawn: the status says so.
    void statusSaysThereIsNoLabel() {
        TrayUnderTest t;
        const QCborMap status = t.call(QStringLiteral("getStatus")).value.toMap();
        QVERIFY(status.contains(QStringLiteral("canShowLabel")));
        QCOMPARE(status.value(QStringLiteral("canShowLabel")).toBool(), false);
    }

    // A tray host that says it shows the icon large gets the line drawn into
    // it in the chosen font size and colours; one that says nothing (the
    // status notifier trays) may show it small, so it gets the note and the
    // line is the tooltip, and the status says which.
    void theLineGoesWhereTheTrayShowsIt_data() {
        QTest::addColumn<QRect>("reported");
        QTest::addColumn<bool>("label");
        QTest::newRow("large icon") << QRect(10, 0, 240, 28) << true;
        QTest::newRow("no size told") << QRect() << false;
        QTest::newRow("small square") << QRect(0, 0, 22, 22) << false;
    }
    void theLineGoesWhereTheTrayShowsIt() {
        QFETCH(QRect, reported);
        QFETCH(bool, label);
        TrayHost host;
        host.available = [] { return true; };
        host.iconGeometry = [reported](const QSystemTrayIcon &) { return reported; };
        TrayUnderTest t(host);
        t.call(QStringLiteral("setTaskbarStyle"), QCborMap{{QStringLiteral("color"), qint64(0xFFFF0000)},
                                                           {QStringLiteral("fontSize"), 13},
                                                           {QStringLiteral("followTheme"), false}});
        t.line(QStringLiteral("MMMMMMMMMMMM"), QCborArray{syllable("MMMMMMMMMMMM", 0, 1000)});
        t.progress(500, false);
        const MethodResponse on = t.call(QStringLiteral("setTaskbarLyricsEnabled"),
                                         QCborMap{{QStringLiteral("enabled"), true}});
        QCOMPARE(on.kind, MethodResponse::Kind::success);
        QVERIFY(t.plugin->isShown());
        QCOMPARE(on.value.toMap().value(QStringLiteral("canShowLabel")).toBool(), label);
        QCOMPARE(t.call(QStringLiteral("getStatus")).value.toMap().value(QStringLiteral("canShowLabel")).toBool(), label);
        QCOMPARE(t.plugin->shownToolTip(), QStringLiteral("MMMMMMMMMMMM"));

        const QImage shown = t.plugin->shownIconImage();
        const Ink ink = inkOf(shown);
        QVERIFY(ink.first >= 0);
        if (label) {
            QCOMPARE(shown.size(), reported.size());
            QVERIFY2(ink.lastRed > ink.first && ink.firstGrey > ink.lastRed - 2, "sung part red, the rest grey");
            QVERIFY2(std::abs(ink.lastRed - (ink.first + ink.last) / 2.0) < 12, "half of the line is sung");
            QVERIFY2(ink.bottom - ink.top < 20, "letters of a 13-point line");
        } else {
            QCOMPARE(shown.width(), shown.height());
            // A note fills most of the picture's height; a line of 13-point
            // letters would not.
            QVERIFY2(ink.bottom - ink.top > shown.height() / 2,
                     qPrintable(QStringLiteral("ink %1..%2 of %3").arg(ink.top).arg(ink.bottom).arg(shown.height())));
        }
    }

    // A lyric with markup or entities is the tooltip as it reads: a tray
    // host that guesses the format (as Qt's tooltips do) sees plain text.
    void toolTipIsPlainText_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("bold tag") << QStringLiteral("<b>loud</b> line");
        QTest::newRow("image") << QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\">");
        QTest::newRow("entity") << QStringLiteral("&lt;3 &amp; more");
        QTest::newRow("html document") << QStringLiteral("<html><body><h1>big</h1></body></html>");
        QTest::newRow("plain") << QStringLiteral("just words");
    }
    void toolTipIsPlainText() {
        QFETCH(QString, line);
        const QString tip = TaskbarLyricsPlugin::plainToolTip(line);
        QVERIFY2(!Qt::mightBeRichText(tip), qPrintable(tip));
        QString shown = tip;
        QCOMPARE(shown.remove(QChar(0x200B)), line);
    }

    // Where the tray shows the icon wide enough, the line itself is drawn in
    // the chosen font size, the base colour and, over the sung part, the
    // highlight colour; a square tray icon keeps the note.
    void lineIsDrawnIntoAWideIcon() {
        TrayUnderTest t;
        t.call(QStringLiteral("setTaskbarStyle"), QCborMap{{QStringLiteral("color"), qint64(0xFFFF0000)},
                                                           {QStringLiteral("fontSize"), 13},
                                                           {QStringLiteral("followTheme"), false}});
        t.line(QStringLiteral("MMMMMMMMMMMM"), QCborArray{syllable("MMMMMMMMMMMM", 0, 1000)});
        t.progress(500, false);
        const QSize wide(240, 28);
        QVERIFY(TaskbarLyricsPlugin::labelFits(wide, 13));
        QVERIFY(!TaskbarLyricsPlugin::labelFits(QSize(22, 22), 13));
        QVERIFY2(!TaskbarLyricsPlugin::labelFits(QSize(240, 12), 24), "a 24-point line needs more than 12 pixels");

        const QImage image = t.plugin->iconImage(wide);
        QCOMPARE(image.size(), wide);
        // Ink columns: reddish ones left of grey ones, split near the middle
        // of the drawn text.
        int firstInk = -1, lastInk = -1, lastRed = -1, firstGrey = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() < 160) continue;
                if (firstInk < 0) firstInk = x;
                lastInk = x;
                const bool red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
                const bool grey = std::abs(c.red() - c.green()) < 12 && c.red() > 150;
                if (red) lastRed = x;
                if (grey && firstGrey < 0) firstGrey = x;
            }
        QVERIFY2(firstInk >= 0 && lastRed > firstInk, "the sung half is in the highlight colour");
        QVERIFY2(firstGrey > lastRed - 2, "the rest is in the base colour");
        const double middle = (firstInk + lastInk) / 2.0;
        QVERIFY2(std::abs(lastRed - middle) < 12, qPrintable(QStringLiteral("%1 %2 %3").arg(firstInk).arg(lastRed).arg(lastInk)));
        // Off the theme the base is white at 0.78.
        QCOMPARE(t.plugin->baseColor(), QColor::fromRgbF(0.78f, 0.78f, 0.78f, 1.0f));

        // A larger font draws taller letters.
        const auto inkHeight = [](const QImage &image) {
            int top = image.height(), bottom = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 100) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom - top;
        };
        const int small = inkHeight(image);
        t.call(QStringLiteral("setTaskbarStyle"), QCborMap{{QStringLiteral("color"), qint64(0xFFFF0000)},
                                                           {QStringLiteral("fontSize"), 22},
                                                           {QStringLiteral("followTheme"), false}});
        const int large = inkHeight(t.plugin->iconImage(QSize(320, 40)));
        QVERIFY2(large > small * 3 / 2, qPrintable(QStringLiteral("%1 vs %2").arg(large).arg(small)));

        // A square icon: the note, filled half way in the highlight.
        const QImage note = t.plugin->iconImage(QSize(22, 22));
        QCOMPARE(note.size(), QSize(22, 22));
        QVERIFY(inkHeight(note) > 8);
    }
};

int main(int argc, char *argv[]) {
    moravine::test::prepareIsolatedEnvironment();
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TaskbarLyricsPluginTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_taskbar_lyrics_plugin.moc"
