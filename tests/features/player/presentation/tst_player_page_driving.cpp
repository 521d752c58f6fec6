// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the driving layout's
// frame and its arrangement by the space it has, and one heart shape on
// every page (the driving layout's among them).

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/track_route_extra.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_stream_routes.h"
#include "support/player_page_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QWheelEvent>
#include <QWindow>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerPageDrivingTest : public PlayerPageTest {
    Q_OBJECT

private slots:
    // The driving layout's frame: for the carded styles a card inset
    // 12 / 8 / 12 (glass while the glass effect is on, else a faint box)
    // with the content 18 / 8 / 14 inside it; otherwise bare insets of
    // 16 / 8 / 12.
    void drivingFrame_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("glass");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QRectF>("insets");  // left, top, right, bottom
        QTest::newRow("glass card") << int(PlayerLayoutStyle::glass) << true << "driving-player-card"
                                    << "driving-player-glass" << QRectF(30, 16, 30, 26);
        QTest::newRow("plain card") << int(PlayerLayoutStyle::vinylCard) << false << "driving-player-card"
                                    << "driving-player-plain-card" << QRectF(30, 16, 30, 26);
        QTest::newRow("bare") << int(PlayerLayoutStyle::borderless) << true << "driving-player-hud" << QString()
                              << QRectF(16, 8, 16, 12);
    }
    void drivingFrame() {
        QFETCH(int, style);
        QFETCH(bool, glass);
        QFETCH(QString, frame);
        QFETCH(QString, card);
        QFETCH(QRectF, insets);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle(style)));
        awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(900, 700);
        auto *scope = qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(_scene->root(), true));
        QVERIFY(scope);
        scope->setEnabled(glass);
        QQuickItem *layout = nullptr;
        QTRY_VERIFY((layout = visible(frame)));
        QQuickItem *content = findShown(layout, QStringLiteral("driving-content"));
        QVERIFY(content);
        const QRectF box = content->mapRectToItem(layout, QRectF(0, 0, content->width(), content->height()));
        QCOMPARE(box.left(), insets.left());
        QCOMPARE(box.top(), insets.top());
        QCOMPARE(layout->width() - box.right(), insets.width());
        QCOMPARE(layout->height() - box.bottom(), insets.height());
        for (const char *name : {"driving-player-glass", "driving-player-plain-card"})
            QCOMPARE(findShown(layout, QString::fromLatin1(name)) != nullptr, card == QLatin1String(name));
        _scene->settle(300);
        save(QStringLiteral("player_page_driving_frame_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // The driving layout by the space its content has: side by side from 560
    // wide, stacked below; the cover only above 220 high when side by side,
    // and in the stack only when its side would exceed 60. Every control
    // stays inside the content, and the transport and action rows stand
    // spread evenly (equal space before, between and after their buttons).
    void drivingArrangementFollowsTheSpace_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("side");  // 0: no cover
        QTest::newRow("560 wide") << 560 << 600 << true << 0.18 * 560;
        QTest::newRow("559 narrow") << 559 << 800 << false << 0.62 * 559;
        QTest::newRow("wide, 220 high") << 800 << 220 << true << 0.0;
        QTest::newRow("wide, 221 high") << 800 << 221 << true << 0.48 * 221;
        QTest::newRow("wide, tall") << 880 << 800 << true << 0.18 * 880;
        QTest::newRow("narrow, 390 high") << 400 << 390 << false << 0.0;
        QTest::newRow("narrow, 391 high") << 400 << 391 << false << 61.0;
    }
    void drivingArrangementFollowsTheSpace() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, wide);
        QFETCH(double, side);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle::borderless));
        awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(900, 700);
        QQuickItem *content = nullptr;
        QTRY_VERIFY((content = visible(QStringLiteral("driving-content"))));
        const int dx = _scene->window().width() - int(content->width());
        const int dy = _scene->window().height() - int(content->height());
        _scene->resize(w + dx, h + dy);
        _scene->settle();
        QTRY_COMPARE(content->width(), double(w));
        QTRY_COMPARE(content->height(), double(h));
        const QString shownForm = QString::fromLatin1(wide ? "driving-wide-arrangement" : "driving-narrow-arrangement");
        const QString otherForm = QString::fromLatin1(wide ? "driving-narrow-arrangement" : "driving-wide-arrangement");
        QTRY_VERIFY(visible(shownForm));
        QVERIFY(!visible(otherForm));
        QQuickItem *art = visible(QStringLiteral("driving-track-artwork"));
        if (side > 0) {
            QVERIFY(art);
            QVERIFY2(std::abs(art->width() - side) < 0.01, qPrintable(QString::number(art->width())));
        } else {
            QVERIFY2(!art || art->width() <= 0, "no cover");
        }
        _scene->settle(300);
        save(QStringLiteral("player_page_driving_%1x%2.png").arg(w).arg(h));

        const auto sceneBox = [](QQuickItem *item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF inside = sceneBox(content).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QStringList controls{"driving-previous", "driving-play-pause", "driving-next", "driving-favorite-toggle",
                                   "driving-mode-toggle", "driving-view-lyrics", "sleep-timer-button",
                                   "driving-track-title", "player-close", "player-queue"};
        for (const QString &name : controls) {
            QQuickItem *control = findShown(content, name);
            QVERIFY2(control, qPrintable(name));
            QVERIFY2(inside.contains(sceneBox(control)),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(name).arg(sceneBox(control).x())
                                    .arg(sceneBox(control).y()).arg(sceneBox(control).width()).arg(sceneBox(control).height())));
        }
        const QList<QStringList> rows{{"driving-previous", "driving-play-pause", "driving-next"},
                                      {"driving-favorite-toggle", "driving-mode-toggle", "driving-view-lyrics",
                                       "sleep-timer-button"}};
        const QStringList rowNames{"driving-transport-actions", "driving-small-actions"};
        for (int r = 0; r < rows.size(); ++r) {
            const QRectF row = sceneBox(findShown(content, rowNames.at(r)));
            QList<double> gaps;
            double edge = row.left();
            for (const QString &name : rows.at(r)) {
                const QRectF box = sceneBox(findShown(content, name));
                gaps << box.left() - edge;
                edge = box.right();
            }
            gaps << row.right() - edge;
            QString shown;
            for (double gap : gaps) shown += QString::number(gap) + QLatin1Char(' ');
            for (double gap : gaps)
                QVERIFY2(std::abs(gap - gaps.first()) < 1 && gap >= -0.5, qPrintable(rowNames.at(r) + QStringLiteral(": gaps ") + shown));
        }
        // The favourite is one of the small actions, the same size as the others.
        const QSizeF favourite = sceneBox(findShown(content, QStringLiteral("driving-favorite-toggle"))).size();
        for (const char *name : {"driving-mode-toggle", "driving-view-lyrics"})
            QCOMPARE(favourite, sceneBox(findShown(content, QString::fromLatin1(name))).size());
    }

    // One heart shape on every page: the album page's rows, the player
    // page's desktop identity and control block, the portrait heading and
    // the driving layout all draw the same FavoriteHeart, each at its own
    // size and in its own colours; a favourite's heart is drawn filled in
    // its colour.
    void oneHeartShapeWithEachPlacesColours() {
        const auto heartIn = [this](const QString &name) -> QQuickItem * {
            QQuickItem *button = nullptr;
            if (!QTest::qWaitFor([&] { return (button = visible(name)) != nullptr; }, 20000)) return nullptr;
            return findShown(button, QStringLiteral("favorite-heart"));
        };
        int drawnChecked = 0;
        // Each place: its size, and the fill of a favourite or the outline's
        // alpha (over the on-surface colour) otherwise.
        const auto check = [&](const QString &name, double size, const QColor &filled, double outlineAlpha) {
            QQuickItem *heart = heartIn(name);
            QVERIFY2(heart, qPrintable(name));
            QCOMPARE(heart->width(), size);
            const bool favorite = QQmlProperty::read(heart, "favorite").toBool();
            const QColor color = QQmlProperty::read(heart, "color").value<QColor>();
            if (favorite) {
                QVERIFY2(filled.isValid(), qPrintable(name));
                QCOMPARE(color.name(QColor::HexArgb), filled.name(QColor::HexArgb));
                // Drawn (where the window shows it): the middle of the heart is its fill.
                _scene->settle();
                const QImage shot = _scene->grab();
                const QPointF middle = heart->mapToScene(QPointF(size / 2, size / 2));
                if (_scene->window().contentItem()->contains(middle)) {
                    const QColor drawn = shot.pixelColor((middle * shot.devicePixelRatio()).toPoint());
                    QVERIFY2(colourDistance(drawn, filled) < 12, qPrintable(name + QLatin1Char(' ') + drawn.name()));
                    ++drawnChecked;
                }
            } else {
                QVERIFY2(outlineAlpha > 0, qPrintable(name));
                QVERIFY2(std::abs(color.alphaF() - outlineAlpha) < 0.01, qPrintable(name + QLatin1Char(' ') + QString::number(color.alphaF())));
            }
        };
        const QColor pink(0xFF, 0x91, 0xB6), deepPink(0xFF, 0x6B, 0x9A);

        // The album page: a favourite row (track 6).
        QVERIFY(_scene->show(1400, 800));
        const QString album = DemoLibrary(8).track(6).value(QStringLiteral("album")).toString();
        _scene->router().go(QStringLiteral("/albums/") + QString::fromUtf8(QUrl::toPercentEncoding(album)));
        const QString favouriteRow = QStringLiteral("favorite-toggle-") + DemoLibrary::trackId(6);
        QVERIFY(heartIn(favouriteRow));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(heartIn(favouriteRow), "favorite").toBool(), 20000);
        check(favouriteRow, 22, pink, 0);

        // The player page, playing track 1 (not a favourite), in each layout.
        openPlayer(1400, 800);
        check(QStringLiteral("desktop-favorite-toggle"), 22, pink, 0.72);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        _scene->resize(390, 844);
        _scene->settle();
        check(QStringLiteral("portrait-heading-favorite"), 20, deepPink, 0.62);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        // Made a favourite there: filled, each heart in its own colour.
        QVERIFY(click(visible(QStringLiteral("portrait-heading-favorite"))));
        QTRY_VERIFY(QQmlProperty::read(heartIn(QStringLiteral("portrait-heading-favorite")), "favorite").toBool());
        check(QStringLiteral("portrait-heading-favorite"), 20, deepPink, 0.62);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        save(QStringLiteral("player_page_portrait_favourite.png"));
        _scene->resize(1400, 800);
        _scene->settle();
        check(QStringLiteral("desktop-favorite-toggle"), 22, pink, 0.72);
        check(QStringLiteral("player-favorite-toggle"), 20, pink, 0.62);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->resize(1400, 900);
        _scene->settle();
        check(QStringLiteral("driving-favorite-toggle"), 20, pink, 0.62);
        save(QStringLiteral("player_page_driving_favourite.png"));
        QVERIFY(drawnChecked >= 4);
    }
};

MORAVINE_TEST_MAIN(PlayerPageDrivingTest)
#include "tst_player_page_driving.moc"
