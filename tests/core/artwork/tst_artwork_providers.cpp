// The artwork cache in the provider registry and in QML: no session gives
// no images, local tracks find the cover next to the file, sign-ins and
// server changes make a new repository, QML images load through the cache,
// and resolved requests stay known for a while after their last use.

#include "core/artwork/artwork_image_provider.h"
#include "core/artwork/artwork_providers.h"
#include "core/config/server_config_controller.h"
#include "core/storage/memory_secure_store.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/local_music/domain/audio_tags.h"
#include "features/local_music/local_audio_fixtures.h"

#include "support/fake_auth_routes.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

void touch(const QString &path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("img");
}

QByteArray pngBytes(const QColor &colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture of one colour saved in `folder`; its path, or empty where it
// could not be written.
QString savedPicture(const QTemporaryDir &folder, const QString &name, QSize size, const QColor &colour) {
    const QString path = folder.filePath(name);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path) ? path : QString();
}

std::shared_ptr<ArtworkImageUri> settled(const ArtworkCacheRequest &request) {
    auto &container = ProviderContainer::instance();
    std::function<void(const std::shared_ptr<ArtworkImageUri> &)> ignore = [](const auto &) {};
    auto keep = container.listen(artworkImageUriProvider(request), ignore);
    const bool done = QTest::qWaitFor([&] {
        return container.read(artworkImageUriProvider(request))->status() != ArtworkImageUri::Status::loading;
    }, 5000);
    if (!done) qWarning("artwork request still loading");
    return container.read(artworkImageUriProvider(request));
}

}  // namespace

class ArtworkProvidersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;

    void signIn(const QString &user) {
        _scope->container().overrideWithValue(artworkSessionProvider,
                                              std::make_shared<ArtworkSession>(ArtworkSession{user}));
    }
    ArtworkCacheRequest request(const QString &id, const QString &token = QStringLiteral("tok")) const {
        return {_server->url(QStringLiteral("/api/v1/tracks/%1/artwork?size=128&access_token=%2").arg(id, token))
                    .toString(),
                id, 128, std::nullopt};
    }
    std::shared_ptr<ArtworkCacheRepository> repository() {
        return ProviderContainer::instance().read(artworkCacheRepositoryProvider)->repository;
    }

private slots:
    void init() {
        ArtworkImageLeases::instance().releaseAll();
        ArtworkImageLeases::instance().setLinger(ArtworkImageLeases::defaultLinger);
        QDir(ArtworkCacheRepository::defaultDirectory()).removeRecursively();
        _dir = std::make_unique<QTemporaryDir>();
        _scope = std::make_unique<ProviderScope>();
        _scope->container().overrideWithValue(
            preferenceStoreProvider, std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json"))));
        _scope->container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                       HttpResponse::bytes(pngBytes(Qt::red), "image/png").withHeader("ETag", "\"e1\""));
    }
    void cleanup() {
        ArtworkImageLeases::instance().releaseAll();
        _scope.reset();
        _server.reset();
    }

    void noSessionAnswersNothing() {
        const auto value = settled(request(QStringLiteral("t1")));
        QCOMPARE(value->status(), ArtworkImageUri::Status::data);
        QCOMPARE(value->url(), std::nullopt);
        QVERIFY(!repository());
        QCOMPARE(_server->requestCount(), 0);
    }

    void localTracksUseTheCoverBesideTheFile() {
        QTemporaryDir music;
        touch(music.filePath(QStringLiteral("folder.jpg")));
        touch(music.filePath(QStringLiteral("cover.png")));
        const QString song = music.filePath(QStringLiteral("song.flac"));
        ArtworkCacheRequest local{QString(), QStringLiteral("local:") + song, 256, std::nullopt};
        const auto value = settled(local);  // no session needed
        QCOMPARE(value->url(), QUrl::fromLocalFile(music.filePath(QStringLiteral("cover.png"))));

        QTemporaryDir bare;
        ArtworkCacheRequest none{QString(), QStringLiteral("local:") + bare.filePath(QStringLiteral("a.mp3")), 256,
                                 std::nullopt};
        QCOMPARE(settled(none)->url(), std::nullopt);
        QCOMPARE(_server->requestCount(), 0);
    }

    // A local file's own tags give its cover (kept as a file of the cover
    // folder, the same one for the same version of the file), before a
    // cover beside it; the server is never asked.
    void localTracksTakeTheCoverFromTheirTags() {
        setEmbeddedCoverReader(&readEmbeddedCover);
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // STREAMINFO (no longer the last block), then a front-cover PICTURE.
        QByteArray flac = flacFile(44100, 441000);
        flac[4] = char(0x00);
        QByteArray picture;
        const auto be32 = [&picture](quint32 v) {
            for (int shift = 24; shift >= 0; shift -= 8) picture += char((v >> shift) & 0xff);
        };
        be32(3);  // front cover
        be32(9);
        picture += "image/png";
        be32(0);  // no description
        be32(4);
        be32(4);
        be32(24);
        be32(0);
        be32(quint32(png.size()));
        picture += png;
        flac += char(0x86);
        flac += char((picture.size() >> 16) & 0xff);
        flac += char((picture.size() >> 8) & 0xff);
        flac += char(picture.size() & 0xff);
        flac += picture;
        QTemporaryDir music;
        touch(music.filePath(QStringLiteral("cover.jpg")));
        const QString song = writeFixture(music.path(), QStringLiteral("tagged.flac"), flac);

        const auto value = settled(ArtworkCacheRequest{QString(), QStringLiteral("local:") + song, 256, std::nullopt});
        QVERIFY(value->url());
        const QString kept = value->url()->toLocalFile();
        QVERIFY2(kept.startsWith(localCoverDirectory()), qPrintable(kept));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), png);
        QCOMPARE(localTrackCover(song, localCoverDirectory()), value->url());

        // A file without a picture in its tags shows the folder's cover.
        const QString plain = writeFixture(music.path(), QStringLiteral("plain.flac"), flacFile(44100, 441000));
        QCOMPARE(localTrackCover(plain, localCoverDirectory()),
                 std::optional(QUrl::fromLocalFile(music.filePath(QStringLiteral("cover.jpg")))));
        QCOMPARE(_server->requestCount(), 0);
        setEmbeddedCoverReader({});
    }

    void signInsAndServerChangesMakeANewRepository() {
        signIn(QStringLiteral("alice"));
        auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
        awaitTask(config->future());
        const auto first = repository();
        QVERIFY(first);
        QCOMPARE(first->scope().user, QStringLiteral("alice"));
        QCOMPARE(first->scope().server, config->current()->cacheScopeId());
        QCOMPARE(first->directory(), ArtworkCacheRepository::defaultDirectory());

        const auto r = request(QStringLiteral("t1"));
        const auto value = settled(r);
        QVERIFY(value->url() && QFile::exists(value->url()->toLocalFile()));
        QCOMPARE(_server->requestCount(), 1);

        // Another account: another repository; the request resolves again
        // under the new scope.
        signIn(QStringLiteral("bob"));
        const auto second = repository();
        QVERIFY(second && second != first);
        QCOMPARE(second->scope().user, QStringLiteral("bob"));
        QVERIFY(settled(r)->url());
        QCOMPARE(_server->requestCount(), 2);

        // A change of the server configuration: again a new repository.
        awaitTask(config->setServerAddressForSwitch(_server->baseUrl().toString(), QStringLiteral("server-b")));
        const auto third = repository();
        QVERIFY(third && third != second);
        QCOMPARE(third->scope().server, config->current()->cacheScopeId());

        // Signed out: nothing, with the files left on disk.
        _scope->container().overrideWithValue(artworkSessionProvider, std::make_shared<ArtworkSession>());
        QVERIFY(!repository());
        QCOMPARE(settled(r)->url(), std::nullopt);
        QVERIFY(QFile::exists(value->url()->toLocalFile()));
    }

    void theSignedInAccountsRepositoryDownloadsThroughTheSharedClient() {
        auto accounts = registerAuthRoutes(*_server);
        accounts->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
        awaitTask(config->future());
        awaitTask(config->setServerAddressForSwitch(_server->baseUrl().toString(), QStringLiteral("srv")));
        auto auth = ProviderContainer::instance().read(authControllerProvider);
        awaitTask(auth->loadedState());
        QVERIFY(!repository());  // signed out

        awaitTask(auth->login(QStringLiteral("Alice"), QStringLiteral("secret")));
        const auto signedIn = repository();
        QVERIFY(signedIn);
        QCOMPARE(signedIn->scope().user, QStringLiteral("u1"));
        QCOMPARE(signedIn->scope().server, QStringLiteral("srv"));
        const auto value = settled(request(QStringLiteral("t1")));
        QVERIFY(value->url() && QFile::exists(value->url()->toLocalFile()));
        // The shared client sends the session's bearer to the configured server.
        QCOMPARE(_server->lastRequest(QStringLiteral("/api/v1/tracks/t1/artwork")).header("Authorization"),
                 "Bearer " + auth->state()->session->token.toUtf8());

        awaitTask(auth->logout());
        QVERIFY(!repository());
        QCOMPARE(settled(request(QStringLiteral("t2")))->url(), std::nullopt);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/tracks/t2/artwork")), 0);
    }

    void qmlImagesLoadThroughTheCache() {
        signIn(QStringLiteral("alice"));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
        const QString first = request(QStringLiteral("t7"), QStringLiteral("old")).url;
        const QString second = request(QStringLiteral("t7"), QStringLiteral("new")).url;
        const QByteArray qml = QStringLiteral(
                                   "import QtQuick\nimport Moravine\nItem {\n"
                                   "  Image { objectName: \"a\"; source: ArtworkImages.source(\"%1\", \"t7\", 128) }\n"
                                   "  Image { objectName: \"b\"; source: ArtworkImages.source(\"%2\", \"t7\", 128) }\n"
                                   "  Image { objectName: \"none\"; source: ArtworkImages.source(\"%3\", \"t8\", 128) }\n}\n")
                                   .arg(first, second, _server->url(QStringLiteral("/missing")).toString())
                                   .toUtf8();
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Images.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *a = root->findChild<QQuickItem *>(QStringLiteral("a"));
        auto *b = root->findChild<QQuickItem *>(QStringLiteral("b"));
        auto *none = root->findChild<QQuickItem *>(QStringLiteral("none"));
        QVERIFY(a->property("source").toString().startsWith(QLatin1String("image://artwork/")));
        // 1 = Image.Ready, 3 = Image.Error
        QTRY_COMPARE(a->property("status").toInt(), 1);
        QTRY_COMPARE(b->property("status").toInt(), 1);
        QTRY_COMPARE(none->property("status").toInt(), 3);
        QCOMPARE(a->property("sourceSize").toSize(), QSize(64, 64));
        // One download for both tokens; the missing image asked once.
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/tracks/t7/artwork")), 1);
    }

    // A download's cover is a file on disk. Drawn at 42 pixels it goes
    // through the artwork provider and is decoded into the 128-pixel bucket,
    // never at its own 3000 pixels; so is a cover found beside a local track.
    void localCoverFilesDecodeAtTheDrawnSize() {
        QTemporaryDir folder;
        const QString cover = savedPicture(folder, QStringLiteral("cover.png"), QSize(3000, 3000), Qt::darkGreen);
        QVERIFY(!cover.isEmpty());
        const QString coverUrl = QUrl::fromLocalFile(cover).toString();

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport Moravine\n"
                                         "TrackArtworkImage { width: 42; height: 42; url: \"%1\"; sourceKey: \"t42\" }\n")
                              .arg(coverUrl)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/Cover.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(100, 100);
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        window.show();
        const QString source = item->property("imageSource").toString();
        const QString prefix = QStringLiteral("image://artwork/");
        QVERIFY2(source.startsWith(prefix), qPrintable(source));
        const int bucket = item->property("drawnPixels").toInt();
        QCOMPARE(bucket, 128);
        QTRY_VERIFY_WITH_TIMEOUT(item->property("ready").toBool(), 10000);

        // What the provider hands the view for that source (a canvas asks
        // for no size), and for a local track's cover beside its file.
        ArtworkImageProvider provider;
        const auto decodedSize = [this, &provider](const QString &id) {
            std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize()));
            bool finished = false;
            connect(response.get(), &QQuickImageResponse::finished, this, [&finished] { finished = true; });
            if (!QTest::qWaitFor([&finished] { return finished; }, 10000)) return QSize();
            std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
            return texture ? texture->image().size() : QSize();
        };
        QCOMPARE(decodedSize(source.mid(prefix.size())), QSize(bucket, bucket));
        const ArtworkCacheRequest beside{QString(), QStringLiteral("local:") + folder.filePath(QStringLiteral("song.flac")),
                                         256, std::nullopt};
        QCOMPARE(decodedSize(artworkImageId(beside)), QSize(256, 256));
        QCOMPARE(_server->requestCount(), 0);
    }

    // As the image loader uses a response: it cancels one it no longer
    // needs, waits for finished() and deletes it then. The resolution still
    // running must end without the response.
    void cancelledResponsesFinishAtOnceAndOutliveNothing() {
        signIn(QStringLiteral("alice"));
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"),
                       HttpResponse::bytes(pngBytes(Qt::blue), "image/png").withDelay(400));
        ArtworkImageProvider provider;
        const auto slow = request(QStringLiteral("slow"));

        QQuickImageResponse *cancelled = provider.requestImageResponse(artworkImageId(slow), QSize(32, 32));
        int cancelledFinished = 0;
        connect(cancelled, &QQuickImageResponse::finished, this, [&cancelledFinished] { ++cancelledFinished; });
        // The download has started when the response is cancelled.
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestCount(QStringLiteral("/api/v1/tracks/slow/artwork")), 1, 20000);
        cancelled->cancel();
        QCOMPARE(cancelledFinished, 1);
        QVERIFY(!cancelled->errorString().isEmpty());
        delete cancelled;

        // Another view asks for the same image and gets it once the download ends.
        QQuickImageResponse *wanted = provider.requestImageResponse(artworkImageId(slow), QSize(32, 32));
        bool wantedFinished = false;
        connect(wanted, &QQuickImageResponse::finished, this, [&wantedFinished] { wantedFinished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(wantedFinished, 20000);
        QCOMPARE(wanted->errorString(), QString());
        std::unique_ptr<QQuickTextureFactory> texture(wanted->textureFactory());
        QVERIFY(texture);
        QCOMPARE(texture->image().size(), QSize(32, 32));
        delete wanted;
        QCOMPARE(cancelledFinished, 1);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/tracks/slow/artwork")), 1);
    }

    void resolvedRequestsLingerThenGo() {
        signIn(QStringLiteral("alice"));
        ArtworkImageLeases::instance().setLinger(300ms);
        const auto r = request(QStringLiteral("t9"));
        std::optional<std::optional<QUrl>> answer;
        ArtworkImageLeases::instance().resolve(r, [&answer](std::optional<QUrl> url) { answer = url; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        // Still known right after its use...
        QTest::qWait(50);
        QVERIFY(ProviderContainer::instance().exists(artworkImageUriProvider(r)));
        QCOMPARE(ArtworkImageLeases::instance().held(), 1);
        // ... and gone once the linger time has passed.
        QTRY_VERIFY(!ProviderContainer::instance().exists(artworkImageUriProvider(r)));
        QCOMPARE(ArtworkImageLeases::instance().held(), 0);
    }

    // Covers that linger share one timer (a screen of covers would keep one
    // each in the thread's timer list otherwise); each still goes at its
    // own time after its last use, and one used again meanwhile stays.
    void lingeringRequestsShareOneTimerAndGoEachInTurn() {
        signIn(QStringLiteral("alice"));
        auto &leases = ArtworkImageLeases::instance();
        leases.setLinger(600ms);
        const auto resolveNow = [&leases](const ArtworkCacheRequest &r) {
            std::optional<std::optional<QUrl>> answer;
            leases.resolve(r, [&answer](std::optional<QUrl> url) { answer = url; });
            return QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000) && answer->has_value();
        };
        const auto early = request(QStringLiteral("t21"));
        const auto late = request(QStringLiteral("t22"));
        const auto again = request(QStringLiteral("t23"));
        QVERIFY(resolveNow(early));
        QVERIFY(resolveNow(again));
        QTest::qWait(300);
        QVERIFY(resolveNow(late));
        QCOMPARE(leases.held(), 3);
        const auto *dispatcher = QAbstractEventDispatcher::instance();
        QCOMPARE(dispatcher->registeredTimers(&leases).size(), 1);
        // In use again: it lingers from this use on.
        QVERIFY(resolveNow(again));
        QTRY_VERIFY_WITH_TIMEOUT(!ProviderContainer::instance().exists(artworkImageUriProvider(early)), 5000);
        QVERIFY(ProviderContainer::instance().exists(artworkImageUriProvider(late)));
        QVERIFY(ProviderContainer::instance().exists(artworkImageUriProvider(again)));
        QCOMPARE(leases.held(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!ProviderContainer::instance().exists(artworkImageUriProvider(late)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!ProviderContainer::instance().exists(artworkImageUriProvider(again)), 5000);
        QCOMPARE(leases.held(), 0);
        // Nothing lingers: no timer waits.
        QCOMPARE(dispatcher->registeredTimers(&leases).size(), 0);
    }

    // A small picture on this computer is decoded on a worker at once; the
    // caller connects to finished() only after requestImageResponse() has
    // returned, and must still hear of it however fast the worker was.
    void aPictureReadyBeforeTheCallerListensIsStillReported() {
        QTemporaryDir folder;
        const QString cover = savedPicture(folder, QStringLiteral("small.png"), QSize(8, 8), QColor(20, 200, 120));
        QVERIFY(!cover.isEmpty());
        ArtworkImages images;
        const QString source = images.source(QUrl::fromLocalFile(cover).toString(), QStringLiteral("t-small"), 8);
        ArtworkImageProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(source.mid(QStringLiteral("image://artwork/").size()), QSize()));
        // The worker is done long before anyone listens.
        QThreadPool::globalInstance()->waitForDone(5000);
        QThread::msleep(50);
        bool finished = false;
        connect(response.get(), &QQuickImageResponse::finished, this, [&finished] { finished = true; });
        QVERIFY(QTest::qWaitFor([&finished] { return finished; }, 5000));
        std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        QVERIFY(texture);
        QCOMPARE(texture->image().pixelColor(4, 4), QColor(20, 200, 120));
    }

    // A frame-shaped source comes back cropped (centred) to the frame's
    // proportions, with only the asked corners cut; a plain rounded one
    // stays a square with all four cut.
    void aFrameShapeCropsAndRoundsOnlyItsCorners() {
        QTemporaryDir folder;
        const QString cover = savedPicture(folder, QStringLiteral("frame.png"), QSize(400, 300), QColor(230, 120, 20));
        QVERIFY(!cover.isEmpty());
        ArtworkImages images;
        const QString source = images.source(QUrl::fromLocalFile(cover).toString(), QStringLiteral("mv:1"), 400);
        const QString prefix = QStringLiteral("image://artwork/");
        ArtworkImageProvider provider;
        const auto decoded = [this, &provider, &prefix](const QString &given) {
            std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(given.mid(prefix.size()), QSize()));
            bool finished = false;
            connect(response.get(), &QQuickImageResponse::finished, this, [&finished] { finished = true; });
            if (!QTest::qWaitFor([&finished] { return finished; }, 10000)) return QImage();
            std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
            return texture ? texture->image() : QImage();
        };
        const auto opaque = [](const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)) == 255; };

        const QImage frame = decoded(images.roundedFrame(source, 16.0 / 9, 0.1, 1 | 2));
        QCOMPARE(frame.size(), QSize(400, 225));
        QVERIFY(!opaque(frame, 1, 1));
        QVERIFY(!opaque(frame, 398, 1));
        QVERIFY(opaque(frame, 1, 223));
        QVERIFY(opaque(frame, 398, 223));
        QVERIFY(opaque(frame, 200, 112));
        QVERIFY(opaque(frame, 40, 1));  // the corner's radius is 40

        const QImage square = decoded(images.rounded(source, 0.1));
        QCOMPARE(square.size(), QSize(300, 300));
        for (const QPoint corner : {QPoint(1, 1), QPoint(298, 1), QPoint(1, 298), QPoint(298, 298)})
            QVERIFY(!opaque(square, corner.x(), corner.y()));

        // A cover of other proportions covers the asked box before the crop,
        // so that it keeps the box's resolution: a 2:1 cover asked at 128 is
        // 128 square, and a tall frame of it is 128 high.
        const QString wideCover = folder.filePath(QStringLiteral("wide.png"));
        QImage widePicture(512, 256, QImage::Format_RGB32);
        widePicture.fill(QColor(20, 120, 230));
        QVERIFY(widePicture.save(wideCover));
        const QString wide = images.source(QUrl::fromLocalFile(wideCover).toString(), QStringLiteral("t-wide"), 128);
        QCOMPARE(decoded(images.rounded(wide, 0.24)).size(), QSize(128, 128));
        const QImage tall = decoded(images.roundedFrame(wide, 138.0 / 194, 12.0 / 138, 15));
        QCOMPARE(tall.size(), QSize(91, 128));
        for (const QPoint corner : {QPoint(0, 0), QPoint(90, 0), QPoint(0, 127), QPoint(90, 127)})
            QVERIFY(!opaque(tall, corner.x(), corner.y()));
        QVERIFY(opaque(tall, 45, 0));
        QVERIFY(opaque(tall, 0, 64));

        // Anything but this provider's sources, and a shape without a
        // proportion, pass as they are.
        QCOMPARE(images.roundedFrame(QStringLiteral("qrc:/a.png"), 16.0 / 9, 0.1, 3), QStringLiteral("qrc:/a.png"));
        QCOMPARE(images.roundedFrame(source, 0, 0.1, 3), source);
    }

    void imageIdsRoundTrip() {
        ArtworkCacheRequest r{QStringLiteral("http://127.0.0.1:1/a?size=1024&access_token=x+y/z"),
                              QStringLiteral("t1-spectrogram"), 1024, 60000ms};
        const QString id = artworkImageId(r);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(id).hasMatch());
        const auto back = artworkRequestFromImageId(id);
        QVERIFY(back);
        QCOMPARE(back->url, r.url);
        QCOMPARE(back->source, r.source);
        QCOMPARE(back->size, 1024);
        QCOMPARE(back->receiveTimeout, std::optional<std::chrono::milliseconds>(60000ms));
        QVERIFY(!artworkRequestFromImageId(QStringLiteral("not*base64")));
        QVERIFY(!artworkRequestFromImageId(QStringLiteral("e30")));  // {}
    }
};

MORAVINE_TEST_MAIN(ArtworkProvidersTest)
#include "tst_artwork_providers.moc"
