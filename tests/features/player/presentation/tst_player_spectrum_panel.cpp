// The spectrum panel in the signed-in app, rendered in a shown offscreen
// window against the fake server: the cutoff line and the frequency axis's
// marker stand at the cutoff the verdict names (also when the server sends
// none and the bands give it), the spectrogram is drawn with round corners
// by the software renderer, and in Chinese a failed analysis is told in the
// listener's words, not the client's English transport message.

#include "l10n/app_localizations.h"
#include "support/demo_library.h"
#include "support/fake_spectrogram_routes.h"
#include "support/fake_visualizer_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using namespace moravine;
using namespace moravine::test;

class PlayerSpectrumPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<DemoLibrary> _library;

    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (!item) return nullptr;
        if (item->objectName() == name && RouterScene::effectivelyVisible(item)) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name)) return found;
        return nullptr;
    }

    QQuickItem *panelFor(const QString &trackId, int width = 640, int height = 380) {
        return _scene->place(QByteArray("PlayerSpectrumPanel { width: ") + QByteArray::number(width) + "; height: " +
                             QByteArray::number(height) + "; trackId: \"" + trackId.toUtf8() + "\" }");
    }

    // A demo track in the given format.
    QString trackInFormat(const QString &format) {
        for (int i = 0; i < 12; ++i)
            if (_library->track(i).value(QStringLiteral("format")).toString() == format) return DemoLibrary::trackId(i);
        return {};
    }

    static int distance(QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }

private slots:
    void init() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        _scene = std::make_unique<RouterScene>();
        _library = registerDemoLibraryRoutes(_scene->server(), 12);
        registerVisualizerRoutes(_scene->server(), _library);
        registerSpectrogramRoutes(_scene->server());
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(900, 700));
    }

    void cleanup() {
        _scene.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The server sends no cutoff (0); the bands of a lossy track fall
    // silent above 16 kHz, so the verdict names a limit there. The red line
    // crosses the picture at that frequency and the axis's marker reads it.
    void cutoffLineAtTheCutoffTheVerdictNames() {
        const QString lossy = trackInFormat(QStringLiteral("MP3"));
        QVERIFY2(!lossy.isEmpty(), "the demo library has an MP3 track");
        QQuickItem *panel = panelFor(lossy);
        QVERIFY(panel);
        QObject *model = QQmlProperty::read(panel, "model").value<QObject *>();
        QVERIFY(model);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "visualizerStatus").toString(), QStringLiteral("data"), 20000);
        const QString verdict = QQmlProperty::read(findIn(panel, QStringLiteral("spectrum-verdict-text")), "text").toString();
        const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("(\\d+\\.\\d) kHz")).match(verdict);
        QVERIFY2(named.hasMatch(), qPrintable(verdict));
        const double namedKhz = named.captured(1).toDouble();
        QVERIFY2(namedKhz > 1 && namedKhz < 22, qPrintable(verdict));

        QQuickItem *line = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((line = findIn(panel, QStringLiteral("spectrum-cutoff-line"))), 5000);
        QQuickItem *area = findIn(panel, QStringLiteral("spectrum-area"));
        QVERIFY(area);
        const int cutoff = QQmlProperty::read(line, "cutoff").toInt();
        QCOMPARE(std::round(cutoff / 100.0) / 10.0, namedKhz);
        // Where the logarithmic axis puts that frequency.
        const double start = QQmlProperty::read(model, "axisStartHz").toDouble();
        const double end = QQmlProperty::read(model, "axisEndHz").toDouble();
        const double fraction = std::log(cutoff / start) / std::log(end / start);
        const double centre = line->y() + line->height() / 2;
        QVERIFY2(std::abs(centre - (area->height() - fraction * area->height())) < 1.5,
                 qPrintable(QStringLiteral("line at %1 of %2").arg(centre).arg(area->height())));
        QQuickItem *badge = findIn(panel, QStringLiteral("spectrum-cutoff-badge"));
        QVERIFY(badge);
        QCOMPARE(QQmlProperty::read(badge, "cutoff").toInt(), cutoff);
        QVERIFY2(std::abs(badge->y() + badge->height() - 7 - centre) < 1.5, "the marker stands at the line");
    }

    // The picture's corners are cut round (radius 12): in each corner the
    // window shows through, while the picture reaches the edges between.
    void spectrogramHasRoundCorners() {
        QQuickItem *panel = panelFor(DemoLibrary::trackId(2));
        QVERIFY(panel);
        QObject *model = QQmlProperty::read(panel, "model").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "imageStatus").toString(), QStringLiteral("file"), 20000);
        QQuickItem *picture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picture = findIn(panel, QStringLiteral("spectrogram-image"))) &&
                                     QQmlProperty::read(picture, "status").toInt() == 1, 20000);
        _scene->settle(200);
        QQuickItem *area = findIn(panel, QStringLiteral("spectrum-area"));
        const QImage shot = _scene->grab();
        const QPointF topLeft = area->mapToScene(QPointF(0, 0));
        const int right = int(topLeft.x() + area->width());
        const int bottom = int(topLeft.y() + area->height());
        // The window beside the panel, and the bright bottom of the picture.
        const QRgb window = shot.pixel(right + 6, bottom - 2);
        const QRgb inside = shot.pixel(right - 40, bottom - 2);
        QVERIFY2(distance(window, inside) > 60, "the picture differs from the window");
        const QRgb corner = shot.pixel(right - 2, bottom - 2);
        QVERIFY2(distance(corner, window) < 20,
                 qPrintable(QStringLiteral("corner %1, window %2, picture %3")
                                .arg(corner, 0, 16).arg(window, 0, 16).arg(inside, 0, 16)));
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/player_spectrum_corners.png")));
    }

    // The analysis cannot be fetched (the connection is dropped): the
    // Chinese failure line tells it in Chinese, with no English message.
    void failureLineInTheListenersWords() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        _scene->server().removeRoute("GET", QStringLiteral("/api/v1/tracks/:id/visualizer"));
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/visualizer"),
                               [](const RecordedRequest &) { return HttpResponse::drop(); });
        QQuickItem *panel = panelFor(DemoLibrary::trackId(2));
        QVERIFY(panel);
        QObject *model = QQmlProperty::read(panel, "model").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "visualizerStatus").toString(), QStringLiteral("error"), 30000);
        const QString line = QQmlProperty::read(findIn(panel, QStringLiteral("spectrum-verdict-text")), "text").toString();
        const QString prefix = QStringLiteral("无法判断频率上限：");
        QVERIFY2(line.startsWith(prefix) && line.size() > prefix.size(), qPrintable(line));
        QVERIFY2(!line.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(line));
    }
};

MORAVINE_TEST_MAIN(PlayerSpectrumPanelTest)
#include "tst_player_spectrum_panel.moc"
