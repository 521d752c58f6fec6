// Renaming a playlist from the playlists pages: the same name stores and
// says nothing, a new name is stored and reported, and a playlist that is
// gone (deleted meanwhile) reports the failure instead of staying silent.

#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_repository.h"
#include "features/collections/presentation/playlists_page_controller.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

class PlaylistsPageControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // Holds the provider container whose override hands out _controller; a new one is made for
    // each test.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<CollectionsController> _controller;

private slots:
    // The messages are compared word for word in English, so the locale is fixed before any test
    // runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void init() {
        _scope = std::make_unique<ProviderScope>();
        auto prefs = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        const QJsonArray playlists{QJsonObject{{"id", "A"}, {"name", "Road"}, {"trackIds", QJsonArray{}}}};
        // The playlist must be in the store before the controller is created, since the controller
        // loads its state from there.
        prefs->set(StoredCollectionsRepository::signedOutPlaylistsKey,
                   QString::fromUtf8(QJsonDocument(playlists).toJson(QJsonDocument::Compact)));
        // No API and no session: the controller works on the signed-out keys alone, which is why
        // playlist A is planted there.
        _controller = CollectionsController::create(std::make_shared<StoredCollectionsRepository>(prefs),
                                                    []() -> std::shared_ptr<CollectionsApi> { return {}; },
                                                    std::nullopt);
        // Without this wait a rename could run before playlist A is loaded.
        awaitTask(_controller->started());
        // A lambda can't capture a member by name. The local copy also shares ownership, so the
        // controller lives as long as the override does.
        auto controller = _controller;
        _scope->container().overrideProvider(collectionsControllerProvider, [controller](ProviderRef &ref) {
            ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
            return controller;
        });
    }
    void cleanup() {
        // The scope goes first, so that what it holds is released while the controller still
        // exists.
        _scope.reset();
        _controller.reset();
    }

    void renameReportsWhatHappened() {
        PlaylistsPageController page;
        QSignalSpy messages(&page, &PlaylistsPageController::messageRequested);

        page.renamePlaylist(QStringLiteral("A"), QStringLiteral(" Road "));
        // A message that must not come can't be polled for, so the controller's work is awaited
        // before counting.
        awaitTask(_controller->settled());
        QCOMPARE(messages.size(), 0);
        QCOMPARE(_controller->state().playlistById(QStringLiteral("A"))->name, QStringLiteral("Road"));

        page.renamePlaylist(QStringLiteral("A"), QStringLiteral(" Trip "));
        QTRY_COMPARE(messages.size(), 1);
        // Taking the message empties the spy, so the next wait for one message counts only the
        // next rename. The text carries the trimmed name, "Trip".
        QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("Renamed to \"Trip\"."));
        QCOMPARE(_controller->state().playlistById(QStringLiteral("A"))->name, QStringLiteral("Trip"));

        // Deleted elsewhere while the name dialog was open.
        page.renamePlaylist(QStringLiteral("gone"), QStringLiteral("Anything"));
        // The id was never stored, which looks to the controller just like a playlist deleted in
        // the meantime.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("Could not update the playlist or favorites."));
    }
};

MORAVINE_TEST_CORE_MAIN(PlaylistsPageControllerTest)
#include "tst_playlists_page_controller.moc"
