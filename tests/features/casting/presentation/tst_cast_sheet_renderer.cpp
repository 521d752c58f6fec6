// A track sent from the cast device sheet to a real renderer (gmediarender
// in a network namespace of the test's own, as in the cast controller's
// renderer test): the sheet's opening discovery finds it, the tile's send
// button casts, the renderer fetches the stream and the remote panel shows
// the renderer. Skipped where namespaces cannot be made or gmediarender is
// missing.
//
//   this test  10.77.0.2: the track's stream, as the renderer fetches it
//   devices    10.77.0.1: gmediarender

#include "l10n/app_localizations.h"
#include "cast_sheet_scene.h"

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/presentation/cast_sheet_model.h"
#include "support/test_tone.h"
#include "support/raw_http_responder.h"
#include "support/renderer_namespace.h"
#include "support/sign_in_world.h"

#include <QtEndian>

using namespace moravine;
using moravine::test::CastScene;
using moravine::test::RawHttpRequest;
using moravine::test::RawHttpResponder;
using moravine::test::RendererNamespace;
using moravine::test::SignInWorld;

namespace {

QString ownNamespaceError;

const QString kRendererUuid = QStringLiteral("moravine-sheet-renderer-0001");
const QString kRendererName = QStringLiteral("Sheet renderer");


}  // namespace

class CastSheetRendererTest : public QObject {
    Q_OBJECT

    RendererNamespace _devices;
    RawHttpResponder _media;
    QByteArray _wav;
    std::unique_ptr<SignInWorld> _world;
    CastScene _scene;

    int streamFetches() const {
        int n = 0;
        for (const RawHttpRequest &r : _media.requests)
            if (r.path.startsWith("/api/v1/tracks/sheet-1/stream") && r.path.contains("access_token=media-token-1") && r.peer == QHostAddress(RendererNamespace::deviceAddress))
                ++n;
        return n;
    }

private slots:
    void initTestCase() {
        // The notices are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        const QString why = _devices.setUp(ownNamespaceError);
        if (why.startsWith(QLatin1String("FAIL: "))) QFAIL(qPrintable(why));
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        _wav = test::squareToneWav(2);
        _media.setHandler([this](const RawHttpRequest &request) {
            if (request.path.contains("/cast.mp4")) return RawHttpResponder::answer(404);
            if (request.path.startsWith("/api/v1/tracks/sheet-1/stream")) {
                QByteArray answer = RawHttpResponder::answer(200, request.method == "HEAD" ? QByteArray() : _wav,
                                                             {{"Content-Type", "audio/wav"}}, false);
                answer.replace("Connection: close\r\n",
                               "Content-Length: " + QByteArray::number(_wav.size()) + "\r\nConnection: close\r\n");
                return answer;
            }
            return RawHttpResponder::answer(404);
        });
        QVERIFY(_media.listen(QHostAddress(RendererNamespace::testAddress)));
        QString log;
        QVERIFY2(_devices.startRenderer(kRendererUuid, kRendererName, &log), qPrintable(log));
    }

    void aTrackSentFromTheSheetPlaysOnTheRenderer() {
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        const QString base = QStringLiteral("http://%1:%2/").arg(RendererNamespace::testAddress).arg(_media.port());
        // The sheet's controller searches on the namespace's own link only.
        CastControllerDependencies deps;
        DlnaClientOptions options;
        options.discovery.bindAddress = QHostAddress(RendererNamespace::testAddress);
        options.discovery.interfaceName = QStringLiteral("mvt0");
        deps.dlna = std::make_shared<DlnaClient>(options);
        HttpClientOptions http;
        http.baseUrl = QStringLiteral("http://127.0.0.1:9");
        deps.airPlay = std::make_shared<AirPlayClient>(std::make_shared<HttpClient>(http));
        // The server as the renderer reaches it, and a media token for it.
        deps.serverBaseUrl = [base]() -> std::optional<QString> { return base; };
        deps.mediaToken = []() -> std::optional<QString> { return QStringLiteral("media-token-1"); };
        const auto cast = CastController::create(std::move(deps));
        _world->container().overrideWithValue(castControllerProvider, cast);

        QVERIFY(_scene.show(_world->dir.path(),
                            QStringLiteral("CastDeviceSheet { id: sheet; objectName: \"sheet\"; destroyOnClose: false }"),
                            1000, 800));
        QObject *sheet = _scene.object(QStringLiteral("sheet"));
        QVERIFY(sheet && QMetaObject::invokeMethod(sheet, "open"));
        auto *model = qvariant_cast<CastSheetModel *>(sheet->property("model"));
        QVERIFY(model);
        Track track(QStringLiteral("sheet-1"), QStringLiteral("Sheet Song"));
        track.artist = QStringLiteral("Moravine");
        track.durationSeconds = 2;
        track.extension = QStringLiteral("wav");
        model->setTrack(track);

        // The opening discovery (after the first frame) finds the renderer.
        const QString tile = QStringLiteral("cast-tile-dlna:uuid:") + kRendererUuid;
        QTRY_VERIFY_WITH_TIMEOUT(_scene.item(tile + QStringLiteral("-single")), 30000);
        QVERIFY(!_scene.item(tile + QStringLiteral("-queue"))->isVisible());
        QVERIFY(_scene.settle());
        QVERIFY(_scene.click(_scene.item(tile + QStringLiteral("-single"))));
        QTRY_VERIFY2_WITH_TIMEOUT(streamFetches() > 0, qPrintable(model->notice()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(model->notice(), QStringLiteral("已投送《Sheet Song》到 ") + kRendererName, 20000);
        QVERIFY(_scene.item(QStringLiteral("cast-remote-panel"))->isVisible());
        QVERIFY(_scene.item(tile)->property("border").isValid());
        QVERIFY(model->dlnaTargets().first().toMap().value(QStringLiteral("active")).toBool());
        cast->dispose();
        _scene.view.reset();
        _world.reset();
    }
};

int main(int argc, char *argv[]) {
    // Before anything starts a thread: from here on this process and
    // everything it starts see only a network of their own. The offscreen
    // platform: no display is reachable from inside the namespace.
    ownNamespaceError = moravine::test::enterOwnNetworkNamespace();
    ::moravine::test::prepareIsolatedEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    CastSheetRendererTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cast_sheet_renderer.moc"
