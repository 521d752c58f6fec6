// A library whose server sends titles, artists and albums of 200,000
// characters: the tracks and albums pages show them cut to what a row can
// use, and the window keeps drawing while they come up (a whole text laid
// out for a one-line row held the window for most of a second per page).
// The longest pause between two frames is printed, beside the same pages
// with names of ordinary length and one name laid out whole and as kept.

#include "core/json/display_text.h"
#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QJsonValue>
#include <QQuickWindow>

using namespace moravine;
using namespace moravine::test;

namespace {

QQuickItem *firstShownNamed(QQuickItem *within, const QString &prefix) {
    if (!within || !RouterScene::effectivelyVisible(within)) return nullptr;
    if (within->objectName().startsWith(prefix)) return within;
    for (QQuickItem *child : within->childItems())
        if (QQuickItem *found = firstShownNamed(child, prefix)) return found;
    return nullptr;
}

// The longest text any shown item of the window holds.
qsizetype longestShownText(QQuickItem *item) {
    if (!item || !RouterScene::effectivelyVisible(item)) return 0;
    qsizetype longest = 0;
    const QVariant text = item->property("text");
    if (text.typeId() == QMetaType::QString) longest = text.toString().size();
    for (QQuickItem *child : item->childItems()) longest = std::max(longest, longestShownText(child));
    return longest;
}

}  // namespace

class LongServerTextsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
    }

    void pagesShowVeryLongNamesCut_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("rowPrefix");
        QTest::addColumn<int>("titleLength");  // the artist and album: half of it
        QTest::newRow("tracks") << "/tracks" << "track-menu-button-" << 200'000;
        QTest::newRow("albums") << "/albums" << "track-group-card-" << 200'000;
        // The same pages with names of ordinary length, for comparison.
        QTest::newRow("tracks, short names") << "/tracks" << "track-menu-button-" << 20;
        QTest::newRow("albums, short names") << "/albums" << "track-group-card-" << 20;
    }

    void pagesShowVeryLongNamesCut() {
        QFETCH(QString, route);
        QFETCH(QString, rowPrefix);
        QFETCH(int, titleLength);
        RouterScene scene;
        auto library = registerDemoLibraryRoutes(scene.server(), 40);
        for (int i = 0; i < 40; ++i) {
            library->setTrackField(i, QStringLiteral("title"), QString(titleLength, u'w') + QString::number(i));
            library->setTrackField(i, QStringLiteral("artist"), QString(titleLength / 2, u'a') + QString::number(i % 3));
            library->setTrackField(i, QStringLiteral("album"), QString(titleLength / 2, u'b') + QString::number(i % 5));
        }
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 800));
        scene.settle();

        QElapsedTimer clock;
        clock.start();
        qint64 lastFrame = 0;
        qint64 longestPause = 0;
        connect(&scene.window(), &QQuickWindow::frameSwapped, this, [&] {
            const qint64 now = clock.elapsed();
            longestPause = std::max(longestPause, now - lastFrame);
            lastFrame = now;
        });
        scene.router().go(route);
        QTRY_VERIFY_WITH_TIMEOUT(firstShownNamed(scene.window().contentItem(), rowPrefix), 30000);
        const qint64 shownAfter = clock.elapsed();
        scene.settle(300);
        qInfo().noquote() << QStringLiteral("%1, names of %2 characters: rows shown after %3 ms, longest pause between frames %4 ms")
                                 .arg(route)
                                 .arg(titleLength)
                                 .arg(shownAfter)
                                 .arg(longestPause);
        const qsizetype longest = longestShownText(scene.window().contentItem());
        // A line may join a few names ("artist · album").
        QVERIFY2(longest <= 3 * kDisplayTextLimit + 16, qPrintable(QString::number(longest)));
        QVERIFY(longest > std::min(titleLength, 100));  // the names are there
    }

    // What one row pays for its name: a one-line, elided text laid out with
    // the whole 200,000 characters, and with the name as the track keeps it.
    void layingOutOneName() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nText { width: 300; elide: Text.ElideRight; maximumLineCount: 1; "
                          "textFormat: Text.PlainText }",
                          QUrl());
        const auto layOut = [&](const QString &text) {
            std::unique_ptr<QObject> item(component.create());
            QElapsedTimer clock;
            clock.start();
            item->setProperty("text", text);
            (void)item->property("implicitWidth");
            (void)item->property("truncated");
            return clock.nsecsElapsed() / 1000;
        };
        const QString whole(200'000, u'w');
        layOut(QStringLiteral("warm"));
        const qint64 wholeMicros = layOut(whole);
        const qint64 keptMicros = layOut(boundedDisplayText(whole));
        qInfo().noquote() << QStringLiteral("one name laid out: whole %1 us, as kept %2 us").arg(wholeMicros).arg(keptMicros);
        QVERIFY2(keptMicros * 5 < wholeMicros, qPrintable(QStringLiteral("%1 / %2").arg(keptMicros).arg(wholeMicros)));
    }
};

MORAVINE_TEST_MAIN(LongServerTextsTest)
#include "tst_long_server_texts.moc"
