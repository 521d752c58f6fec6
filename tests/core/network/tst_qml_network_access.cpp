// Server text never makes the app fetch anything. A track title written as
// markup (`<img src=...>`) is shown as the text it is on the discover
// page, whether the address points at the active server or elsewhere: the
// fake servers record no request for the image. And the QML engine's own
// network access reaches the active server only: an image a view names on
// another origin fails without a request; one on the active server loads.
// Every Text and Label the app ships declares plain text.

#include "core/network/qml_network_access.h"

#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_moravine_server.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Encodes a one-pixel image in memory. The buffer writes into `bytes`, so the array holds the PNG
// once save() returns, and the test needs no image file.
QByteArray pixelPng() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the same markup into title, artist and album, so whichever of them a view shows would
// trigger the fetch.
QJsonObject markupTrack(const QString &id, const QString &markup) {
    return QJsonObject{{"id", id}, {"title", markup}, {"artist", markup}, {"album", markup}};
}

// The index of the brace that closes the one at `open`, skipping strings
// and comments; -1 when there is none.
qsizetype closingBrace(const QString &text, qsizetype open) {
    // Counts braces from `open` on: for "{ a { } }" the depth goes 1, 2, 1, 0, and the index where
    // it reaches 0 is returned.
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            // Runs to the matching quote and steps over a backslash together with the character
            // after it, so an escaped quote does not end the string and a brace inside it is not
            // counted.
            for (++i; i < text.size() && text.at(i) != c; ++i)
                if (text.at(i) == u'\\') ++i;
        } else if (text.mid(i, 2) == QLatin1String("//")) {
            // Jumps to the end of the line. A comment on the last line has no newline after it, so
            // no closing brace can follow and the answer is -1.
            i = text.indexOf(u'\n', i);
            if (i < 0) return -1;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            i = text.indexOf(QLatin1String("*/"), i);
            if (i < 0) return -1;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The text of a block without its nested blocks.
QString ownLevel(const QString &text, qsizetype open, qsizetype close) {
    // Keeps only characters at depth 1: "{ a: 1; Item { b: 2 } c: 3 }" leaves "a: 1; Item" and "c:
    // 3". A property of a child is thus not taken for one of the block itself.
    QString own;
    int depth = 0;
    for (qsizetype i = open; i <= close; ++i) {
        const QChar c = text.at(i);
        if (c == u'{') ++depth;
        else if (c == u'}') --depth;
        else if (depth == 1) own.append(c);
    }
    return own;
}

}  // namespace

// Tells the two origins apart by request counts: `_elsewhere` is the foreign one, and the server
// of each test's RouterScene is the active one. A last test reads the shipped QML from the
// resources and needs no server.
class TestQmlNetworkAccess : public QObject {
    Q_OBJECT

    FakeMoravineServer _elsewhere;

private slots:
    void initTestCase() {
        QVERIFY(_elsewhere.listen());
        // The route stays for the whole run, because init() clears only the recorded requests.
        _elsewhere.route("GET", "/pixel.png", HttpResponse::bytes(pixelPng(), "image/png"));
    }
    void init() { _elsewhere.clearRequests(); }

    // The active server is tried too, because the engine may load from it: there only the plain
    // text display keeps the image from being fetched.
    void markupInATitleFetchesNothing_data() {
        QTest::addColumn<bool>("onTheActiveServer");
        QTest::newRow("another origin") << false;
        QTest::newRow("the active server") << true;
    }
    void markupInATitleFetchesNothing() {
        QFETCH(bool, onTheActiveServer);
        RouterScene scene;
        // Both servers can really deliver the image, so a missing request means that nobody asked
        // for it, not that the address was bad.
        scene.server().route("GET", "/pixel.png", HttpResponse::bytes(pixelPng(), "image/png"));
        registerDemoLibraryRoutes(scene.server(), 5);
        const QUrl pixel = (onTheActiveServer ? scene.server().url(QStringLiteral("/pixel.png"))
                                              : _elsewhere.url(QStringLiteral("/pixel.png")));
        const QString markup = QStringLiteral("<img src='%1'><b>Bold</b>").arg(pixel.toString());
        auto backend = registerDiscoveryRoutes(scene.server());
        QJsonArray tracks;
        // Six tracks with ids m1 to m6, all carrying the same markup, fill each of the three track
        // lists below.
        for (int i = 1; i <= 6; ++i) tracks.append(markupTrack(QStringLiteral("m%1").arg(i), markup));
        backend->discoveryBody = QJsonObject{
            {"guess_you_like", tracks}, {"daily_recommendations", tracks}, {"recently_added", tracks}};
        backend->reportBody = QJsonObject{
            {"top_tracks", QJsonArray{QJsonObject{{"track", markupTrack("m1", markup)}, {"play_count", 3}}}}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1300));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-page")), 20000);
        // A request that must not happen cannot be waited for, so the page gets time to settle
        // before the counts are read.
        scene.settle(1500);
        // The active server also answers the page's own calls, so only the image path is counted
        // there. The other server must not have been asked for anything.
        QCOMPARE(scene.server().requestCount(QStringLiteral("/pixel.png")), 0);
        QCOMPARE(_elsewhere.requestCount(), 0);
    }

    void engineReachesTheActiveServerOnly() {
        RouterScene scene;
        scene.server().route("GET", "/pixel.png", HttpResponse::bytes(pixelPng(), "image/png"));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QQmlEngine engine;
        // Installed before any component is created on this engine, so the probe images load
        // through it.
        installQmlNetworkAccess(engine, scene.container());
        // Loads one image through the engine and returns its status number, or -1 when the
        // component could not be created.
        const auto load = [&engine](const QUrl &source) {
            QQmlComponent component(&engine);
            component.setData("import QtQuick\nImage { asynchronous: true; source: \"" + source.toEncoded() + "\" }",
                              QUrl(QStringLiteral("qrc:/test/Probe.qml")));
            std::unique_ptr<QObject> image(component.create());
            if (!image) return -1;
            (void)QTest::qWaitFor([&] { return image->property("status").toInt() != 2; }, 10000);  // 2: Loading
            return image->property("status").toInt();
        };
        // The count is not tied to this engine, so the test compares the difference and not an
        // absolute number.
        const int refusedBefore = QmlNetworkAccess::refusedCount();
        QCOMPARE(load(_elsewhere.url(QStringLiteral("/pixel.png"))), 3);  // Error
        QCOMPARE(_elsewhere.requestCount(), 0);
        QCOMPARE(QmlNetworkAccess::refusedCount(), refusedBefore + 1);
        // The same engine loads the image from the active server, which shows that the error above
        // came from the origin and not from the probe.
        QCOMPARE(load(scene.server().url(QStringLiteral("/pixel.png"))), 1);  // Ready
        QCOMPARE(scene.server().requestCount(QStringLiteral("/pixel.png")), 1);
        QVERIFY(!QmlNetworkAccess::isAllowed(QUrl(QStringLiteral("ftp://127.0.0.1/x"))));
        QVERIFY(QmlNetworkAccess::isAllowed(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/Main.qml"))));
    }

    // Each Text and Label of the shipped views says it shows plain text:
    // the default reads markup out of any server or tag text.
    void everyTextItemIsPlainText() {
        // The lookbehind refuses a word character or a dot before the name, so "RichText {" and
        // "T.Label {" are passed over while "Text {" matches.
        static const QRegularExpression item(QStringLiteral("(?<![\\w.])(Text|Label)\\s*\\{"));
        static const QRegularExpression plain(QStringLiteral("\\btextFormat\\s*:\\s*Text\\.PlainText\\b"));
        int files = 0;
        QStringList offenders;
        QDirIterator it(QStringLiteral(":/qt/qml/Moravine"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            ++files;
            for (auto match = item.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                // On the first line lastIndexOf() finds no newline and gives -1, so the line start
                // becomes 0.
                const qsizetype lineStart = text.lastIndexOf(u'\n', found.capturedStart()) + 1;
                const QString before = text.mid(lineStart, found.capturedStart() - lineStart);
                // Skips hits inside a line comment or a string: an odd number of double quotes
                // before the hit means that one is still open.
                if (before.contains(QLatin1String("//")) || before.count(u'"') % 2 == 1) continue;
                // The pattern ends with the brace, so the last matched character is the opening
                // one.
                const qsizetype open = found.capturedEnd() - 1;
                const qsizetype close = closingBrace(text, open);
                // A block that never closes is reported too. Only the item's own level is
                // searched, so a plain text child does not excuse its parent.
                if (close < 0 || !plain.match(ownLevel(text, open, close)).hasMatch())
                    offenders << QStringLiteral("%1:%2").arg(path).arg(text.left(found.capturedStart()).count(u'\n') + 1);
            }
        }
        // Without this check an empty resource folder would give no offenders and the test would
        // pass without having read a view.
        QVERIFY2(files > 50, "the app's views were not found in the resources");
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

MORAVINE_TEST_MAIN(TestQmlNetworkAccess)
#include "tst_qml_network_access.moc"
