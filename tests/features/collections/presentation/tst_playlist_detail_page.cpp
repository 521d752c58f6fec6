// A playlist's own page in the signed-in shell against the fake server,
// rendered offscreen: "Play now" in a row's menu plays that one track; the
// delete button asks first: Cancel keeps the playlist, Delete removes it on
// the server and leaves the page, a deletion that fails says so and stays;
// an empty playlist shows its placeholder artwork, disabled play buttons
// and the no-tracks notice; a row menu's "Add to playlist" and "Edit
// metadata" open the playlist sheet and the labelled editor, and what is
// chosen there reaches the server.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_repository.h"
#include "core/storage/preference_store.h"
#include "core/storage/state_store_provider.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "library/presentation/library_presentation.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 20000;

QStringList serverTracks(FakeCollectionsBackend &backend, const QString &id) {
    for (const FakePlaylist &playlist : backend.of().playlists)
        if (playlist.id == id) return playlist.trackIds;
    return {};
}

bool serverHas(FakeCollectionsBackend &backend, const QString &id) {
    for (const FakePlaylist &playlist : backend.of().playlists)
        if (playlist.id == id) return true;
    return false;
}

// The stored collections, with saves that fail on demand (a full disk).
class SwitchableCollectionsRepository : public CollectionsRepository {
public:
    explicit SwitchableCollectionsRepository(std::shared_ptr<PreferenceStore> store) : _stored(std::move(store)) {}
    QCoro::Task<CollectionsCache> load(CollectionsScope scope) override { return _stored.load(std::move(scope)); }
    QCoro::Task<void> save(CollectionsScope scope, CollectionsCache cache) override {
        if (failSaves) throw PreferenceWriteError("disk is full");
        return _stored.save(std::move(scope), std::move(cache));
    }
    QString createPlaylistId() override { return _stored.createPlaylistId(); }
    bool failSaves = false;

private:
    StoredCollectionsRepository _stored;
};

}  // namespace

class PlaylistDetailPageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<FakeCollectionsBackend> _collections;
    std::shared_ptr<DemoLibrary> _library;

    bool openRoad(RouterScene &scene, QStringList trackIds = {DemoLibrary::trackId(3), DemoLibrary::trackId(5),
                                                              DemoLibrary::trackId(7)}) {
        _library = registerDemoLibraryRoutes(scene.server(), 40);
        _collections = registerCollectionRoutes(scene.server());
        _collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), std::move(trackIds)});
        _collections->of().playlists.append(
            FakePlaylist{QStringLiteral("calm"), QStringLiteral("Calm"), {DemoLibrary::trackId(1)}});
        _collections->of().revision = 1;
        _player = bindScriptedPlayer(scene);
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return false;
        if (!scene.show(1100, 760)) return false;
        scene.router().go(QStringLiteral("/collections"));
        scene.router().push(QStringLiteral("/collections/road"));
        return true;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _collections.reset();
        _library.reset();
    }

    void openRowMenuItem(RouterScene &scene, const QString &trackId, const QString &action) {
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + trackId), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + trackId));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-") + action), kWait);
        scene.settle(200);
        click(scene, shown(scene, QStringLiteral("track-menu-item-") + action));
    }

    void playNowFromARowMenuPlaysThatTrack() {
        RouterScene scene;
        QVERIFY(openRoad(scene));
        const QString middle = DemoLibrary::trackId(5);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + middle), kWait);
        // Beside the menu, the remove button with its playlist-remove glyph.
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("playlist-remove-") + middle), "glyph").toString(),
                 QStringLiteral("playlistRemove"));
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + middle));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), kWait);
        click(scene, shown(scene, QStringLiteral("track-menu-item-playNow")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), middle,
                                  kWait);
        QCOMPARE(_player->state().queueTrackIds, QStringList{middle});
    }

    // "Add to playlist" in a row menu opens the playlist sheet; the chosen
    // playlist gets the row's track on the server.
    void addToPlaylistFromARowMenu() {
        RouterScene scene;
        QVERIFY(openRoad(scene));
        const QString middle = DemoLibrary::trackId(5);
        openRowMenuItem(scene, middle, QStringLiteral("addToPlaylist"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-picker-entry-calm")), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("playlist-picker-entry-calm")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-picker-sheet")), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(serverTracks(*_collections, QStringLiteral("calm")),
                                  (QStringList{DemoLibrary::trackId(1), middle}), kWait);
        QCOMPARE(serverTracks(*_collections, QStringLiteral("road")),
                 (QStringList{DemoLibrary::trackId(3), middle, DemoLibrary::trackId(7)}));
    }

    // "Edit metadata" opens the editor filled with the track's fields, each
    // under its visible label; in a short window the fields scroll and the
    // buttons stay on screen; Save sends the edited title to the server.
    void editMetadataFromARowMenu() {
        RouterScene scene;
        QVERIFY(openRoad(scene));
        const QString middle = DemoLibrary::trackId(5);
        openRowMenuItem(scene, middle, QStringLiteral("editMetadata"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("metadata-editor-fields")), kWait);
        scene.settle(300);
        const QList<QPair<QString, QString>> labels{{QStringLiteral("title"), QStringLiteral("Title")},
                                                    {QStringLiteral("artist"), QStringLiteral("Artist")},
                                                    {QStringLiteral("album"), QStringLiteral("Album")},
                                                    {QStringLiteral("genres"),
                                                     QStringLiteral("Genres (comma-separated)")}};
        for (const auto &[key, label] : labels) {
            QQuickItem *labelItem = shown(scene, QStringLiteral("metadata-label-") + key);
            QVERIFY2(labelItem, qPrintable(key));
            QCOMPARE(textOf(labelItem), label);
            QVERIFY(labelItem->width() > 0 && labelItem->height() > 0);
        }
        const QString oldTitle = textOf(scene, QStringLiteral("metadata-field-title"));
        QVERIFY(!oldTitle.isEmpty());
        QVERIFY(!textOf(scene, QStringLiteral("metadata-field-artist")).isEmpty());

        // A short window: the fields scroll, Save stays inside the window.
        scene.resize(1100, 360);
        scene.settle(300);
        QQuickItem *fields = shown(scene, QStringLiteral("metadata-editor-fields"));
        QVERIFY(fields);
        QVERIFY(QQmlProperty::read(fields, "contentHeight").toReal() > fields->height());
        QQuickItem *save = shown(scene, QStringLiteral("metadata-save"));
        QVERIFY(save);
        const QRectF saveRect = save->mapRectToScene(QRectF(0, 0, save->width(), save->height()));
        QVERIFY2(saveRect.bottom() <= 360 && saveRect.top() >= 0, qPrintable(QString::number(saveRect.bottom())));

        click(scene, shown(scene, QStringLiteral("metadata-field-title")));
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        typeInOneBurst(scene, QStringLiteral("Night drive"));
        QCOMPARE(textOf(scene, QStringLiteral("metadata-field-title")), QStringLiteral("Night drive"));
        click(scene, save);
        QTRY_VERIFY_WITH_TIMEOUT(_library->editedFields().contains(middle), kWait);
        QCOMPARE(_library->editedFields().value(middle).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Night drive"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("metadata-editor-fields")), kWait);
    }

    void deletingAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("cancel") << "playlist-delete-cancel" << true;
        QTest::newRow("delete") << "playlist-delete-confirm" << false;
    }
    void deletingAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        RouterScene scene;
        QVERIFY(openRoad(scene));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-delete")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + DemoLibrary::trackId(3)), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("playlist-delete")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, answer), kWait);
        scene.settle(300);
        click(scene, shown(scene, answer));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, answer), kWait);
        if (kept) {
            scene.settle(500);
            QVERIFY(serverHas(*_collections, QStringLiteral("road")));
            QCOMPARE(scene.router().location(), QStringLiteral("/collections/road"));
            QVERIFY(shown(scene, QStringLiteral("playlist-detail-page")));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!serverHas(*_collections, QStringLiteral("road")), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/collections"), kWait);
        }
    }

    // The local save of the deletion fails: the playlist stays, on the
    // server and on screen, and the page says it could not be changed.
    void aFailedDeletionIsToldAndThePageStays() {
        RouterScene scene;
        auto repository = std::make_shared<SwitchableCollectionsRepository>(
            scene.container().read(outboxStateStoreProvider));
        scene.container().overrideWithValue(collectionsRepositoryProvider,
                                            std::static_pointer_cast<CollectionsRepository>(repository));
        QVERIFY(openRoad(scene));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + DemoLibrary::trackId(3)), kWait);
        scene.settle(300);
        repository->failSaves = true;
        click(scene, shown(scene, QStringLiteral("playlist-delete")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-delete-confirm")), kWait);
        scene.settle(300);
        click(scene, shown(scene, QStringLiteral("playlist-delete-confirm")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-detail-snack")), kWait);
        QCOMPARE(textOf(scene, QStringLiteral("playlist-detail-snack")),
                 QStringLiteral("Could not update the playlist or favorites."));
        scene.settle(300);
        QCOMPARE(scene.router().location(), QStringLiteral("/collections/road"));
        QVERIFY(shown(scene, QStringLiteral("track-menu-button-") + DemoLibrary::trackId(3)));
        QVERIFY(serverHas(*_collections, QStringLiteral("road")));
    }

    // A playlist without tracks: the queue-music square instead of a cover,
    // a count of 0, the two play buttons (play and shuffle glyphs, the same
    // width) disabled, and the notice under them.
    // The header's cover, while the first track has no artwork, is that
    // track's placeholder: its album's letter on the album's colours, in
    // the rounded square.
    void theHeaderCoverIsTheFirstTracksPlaceholder() {
        // A first track whose album starts with another letter than its
        // title, or takes another colour pair than the secondary one.
        const DemoLibrary probe(40);
        int first = -1;
        for (int i = 0; i < probe.trackCount() && first < 0; ++i) {
            const QString album = probe.track(i).value(QLatin1String("album")).toString().trimmed();
            const QString title = probe.track(i).value(QLatin1String("title")).toString().trimmed();
            if (!album.isEmpty() && !title.isEmpty() &&
                (album.at(0).toUpper() != title.at(0).toUpper() || artworkPlaceholderPair(album) != 1))
                first = i;
        }
        QVERIFY(first >= 0);
        const QString album = probe.track(first).value(QLatin1String("album")).toString().trimmed();
        RouterScene scene;
        QVERIFY(openRoad(scene, {DemoLibrary::trackId(first), DemoLibrary::trackId(5)}));
        QQuickItem *cover = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((cover = shown(scene, QStringLiteral("playlist-header-artwork"))), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(findShown(cover, QStringLiteral("library-artwork-placeholder")), kWait);
        scene.settle(300);
        QCOMPARE(QQmlProperty::read(cover, "letter").toString(), QString(album.at(0).toUpper()));
        QCOMPARE(QQmlProperty::read(cover, "pair").toInt(), artworkPlaceholderPair(album));
        QCOMPARE(cover->width(), 156.0);
        QCOMPARE(QQmlProperty::read(cover, "cornerRadius").toReal(), 156 * 0.24);
        // Drawn: the corner shows the card behind, the middle the album's colour.
        const QImage image = scene.grab();
        const QColor corner = image.pixelColor(cover->mapToScene(QPointF(2, 2)).toPoint());
        const QColor middle = image.pixelColor(cover->mapToScene(QPointF(20, 78)).toPoint());
        const QColor card = image.pixelColor(cover->mapToScene(QPointF(-6, 78)).toPoint());
        QCOMPARE(corner.rgba(), card.rgba());
        QCOMPARE(middle.rgba(), QQmlProperty::read(cover, "containerColor").value<QColor>().rgba());
    }

    void anEmptyPlaylistShowsItsPlaceholder() {
        RouterScene scene;
        QVERIFY(openRoad(scene, {}));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-no-tracks")), kWait);
        scene.settle(300);
        QQuickItem *artwork = shown(scene, QStringLiteral("playlist-empty-artwork"));
        QVERIFY(artwork);
        QCOMPARE(artwork->width(), 156.0);
        QCOMPARE(QQmlProperty::read(artwork, "radius").toReal(), 156 * 0.24);
        QCOMPARE(textOf(scene, QStringLiteral("playlist-track-count")), QStringLiteral("0 tracks"));
        QCOMPARE(textOf(findShown(shown(scene, QStringLiteral("playlist-no-tracks")), QStringLiteral("empty-state-message"))),
                 QStringLiteral("No playable tracks in this playlist."));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("playlist-no-tracks")), "icon").toString(),
                 QStringLiteral("queueMusic"));
        QQuickItem *playAll = shown(scene, QStringLiteral("playlist-play-all"));
        QQuickItem *shuffle = shown(scene, QStringLiteral("playlist-shuffle-all"));
        QVERIFY(playAll && shuffle);
        QCOMPARE(QQmlProperty::read(playAll, "look").toString(), QStringLiteral("filled"));
        QCOMPARE(QQmlProperty::read(shuffle, "look").toString(), QStringLiteral("tonal"));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("playlist-play-all-glyph")), "name").toString(),
                 QStringLiteral("play"));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("playlist-shuffle-all-glyph")), "name").toString(),
                 QStringLiteral("shuffle"));
        QCOMPARE(playAll->width(), shuffle->width());
        QVERIFY(!playAll->isEnabled() && !shuffle->isEnabled());
        click(scene, playAll);
        click(scene, shuffle);
        scene.settle(300);
        QVERIFY(_player->state().queueTrackIds.isEmpty());
        QCOMPARE(scene.router().location(), QStringLiteral("/collections/road"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlist_detail_empty.png")));

        // Back in the playlist list, its card has the queue-music square;
        // a playlist with a known track shows that track's artwork.
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-placeholder-road")), kWait);
        QQuickItem *placeholder = shown(scene, QStringLiteral("playlist-placeholder-road"));
        QCOMPARE(QQmlProperty::read(placeholder, "radius").toReal(), 14.0);
        QCOMPARE(QQmlProperty::read(findShown(placeholder, QStringLiteral("playlist-placeholder-glyph")), "name")
                     .toString(),
                 QStringLiteral("queue"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-placeholder-calm")), kWait);
    }
};

MORAVINE_TEST_MAIN(PlaylistDetailPageTest)
#include "tst_playlist_detail_page.moc"
