/*
 * Each case gets a fresh scene from init(): fake routes first, then the provider overrides, the
 * sign-in and the window. The player is built by hand around a scripted engine and put into the
 * scene's container, so the page reads the same player that the test drives. Playback moves only
 * as the test emits the engine's signals, which play() and moveTo() do before waiting for the
 * player's state to follow. cleanup() takes it all apart in an order that keeps the player alive
 * until the page is left.
 */
#pragma once
// What the test programs of the lyrics page share: the page in the
// signed-in shell, rendered offscreen, with the fake server's lyrics and
// lyric gateway and a player on a scripted engine whose position the test
// moves; a timed track of forty lines, one without lyrics and an untimed
// one; and the finders and steps its cases use.

#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/lyrics/presentation/lyrics_page_model.h"
#include "features/lyrics/presentation/remote_lyrics_sheet_model.h"
#include "features/lyrics/presentation/word_by_word_lyrics_text.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "core/network/http_client_provider.h"
#include "l10n/app_localizations.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace moravine::test {

// Qt Test finds initTestCase(), init() and cleanup() by name through the meta-object, so a
// subclass inherits them. A subclass slot of the same name runs instead of the one here, and must
// call it to keep the scene.
class LyricsPageTest : public QObject {
    Q_OBJECT

protected:
    static inline const QString kTimed = DemoLibrary::trackId(0);
    static inline const QString kNone = DemoLibrary::trackId(8);
    static inline const QString kUntimed = DemoLibrary::trackId(7);

    // What the timed track sings (the fake server's lyrics for kTimed).
    virtual QString timedLyrics() const { return fortyLines(); }
    // Overrides of the test's own, made before the sign-in.
    virtual void prepare() {}

    // Forty lines, one every two seconds from 0.5 s.
    static QString fortyLines() {
        QStringList lines;
        for (int i = 0; i < 40; ++i) {
            const int ms = 500 + i * 2000;
            lines << QStringLiteral("[%1:%2.%3]Line number %4 of the song")
                         .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                         .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                         .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'))
                         .arg(i);
        }
        return lines.join(QLatin1Char('\n'));
    }

    // Searches depth first, the item before its children, and returns the first match. A hidden
    // item of the right name doesn't end the search when `visibleOnly` is set: a visible one
    // further on is still found.
    static QQuickItem *findIn(QQuickItem *item, const QString &name, bool visibleOnly = true) {
        if (!item) return nullptr;
        if (item->objectName() == name && (!visibleOnly || RouterScene::effectivelyVisible(item))) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name, visibleOnly)) return found;
        return nullptr;
    }

    // A missing item reads as an empty string, the same as an item with no text, so check the item
    // itself where that matters.
    static QString textOf(QObject *item) { return item ? QQmlProperty::read(item, "text").toString() : QString(); }

    // Null before the first init() and after each cleanup(); the helpers below dereference it
    // without a check.
    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeLyricsBackend> _lyrics;
    std::shared_ptr<FakeRemoteLyricsBackend> _remote;
    // Shared with the player, so signals emitted on it by the test arrive as if playback had
    // reported them.
    std::shared_ptr<ScriptedAudioBackend> _engine;
    std::shared_ptr<PlayerController> _player;

    ProviderContainer &container() { return _scene->container(); }
    // Anywhere in the window, popups included.
    QQuickItem *shown(const QString &name) { return findIn(_scene->window().contentItem(), name, true); }
    // Finds hidden items too, for checking that something exists but isn't shown.
    QQuickItem *anywhere(const QString &name) { return findIn(_scene->window().contentItem(), name, false); }

    // True means that the click was sent to the item's centre, not that the item took it:
    // something lying above would get it instead.
    bool click(QQuickItem *item) {
        if (!item) return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centre.toPoint());
        _scene->settle(150);
        return true;
    }

    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper, so
    // the calling case goes on. The same holds for the waits in the helpers below.
    void save(const QString &name) { QVERIFY(_scene->grab().save(artifactsDir() + QLatin1Char('/') + name)); }

    void play(const QString &trackId) {
        using namespace std::chrono_literals;
        awaitTask(_player->playNow(Track(trackId, QStringLiteral("Song ") + trackId)));
        // The empty string stands in while there is no current track, so the polling never
        // dereferences an absent one.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), trackId, 20000);
        // The test supplies the duration itself. 200 s leaves room for all forty lines, the last
        // of which starts at 78.5 s.
        Q_EMIT _engine->durationChanged(200000ms);
        // Reporting that the engine isn't playing leaves the player paused, so the position is the
        // one that moveTo() sets.
        Q_EMIT _engine->playingChanged(false);
        QTRY_COMPARE(_player->state().status, PlaybackStatus::paused);
    }

    // Returns once the player's state holds exactly this position, so a check after it doesn't
    // race with the update.
    void moveTo(std::chrono::milliseconds position) {
        Q_EMIT _engine->positionChanged(position);
        QTRY_COMPARE(_player->state().position, position);
    }

    void openPage(const QString &location) {
        _scene->router().push(location);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("lyrics-page")), 20000);
    }

    LyricsPageModel *pageModel() {
        // The cast gives null when the model is of another type, so callers have to check the
        // result.
        return qobject_cast<LyricsPageModel *>(QQmlProperty::read(shown(QStringLiteral("lyrics-page")), "model").value<QObject *>());
    }

    // The vertical centre of a row against the list's visible centre.
    double offCentre(QQuickItem *list, QQuickItem *row) {
        // Mapping to the list itself, not to its scrolled content, takes the scroll position into
        // account. Positive means below the centre: a row 40 high with its top at 300 in a list
        // 600 high gives 320 - 300 = 20.
        const double rowCentre = row->mapToItem(list, QPointF(0, row->height() / 2)).y();
        return rowCentre - list->height() / 2;
    }

    // The timed track at 30.6 s (row 15), paused, with the page open on it:
    // rows 15 and 16 built, row 15 centred. The list, or null.
    QQuickItem *openCentredOnRow15() {
        using namespace std::chrono_literals;
        // Row 15 starts at 30.5 s and row 16 at 32.5 s, so 30.6 s falls just inside row 15. A
        // subclass that overrides timedLyrics() must keep that timing to use this helper. The
        // position is set before the page opens, so the page starts out on that row.
        play(kTimed);
        moveTo(30600ms);
        openPage(QStringLiteral("/player/lyrics/") + kTimed);
        if (!QTest::qWaitFor([this] { return shown(QStringLiteral("lyric-row-15")) && shown(QStringLiteral("lyric-row-16")); }, 20000))
            return nullptr;
        QQuickItem *list = shown(QStringLiteral("timed-lyrics-list"));
        // The row is looked up again on each poll, since a list may replace its delegates while it
        // scrolls. Less than 2 units off the centre either way counts as centred.
        if (!list || !QTest::qWaitFor([&] { return std::abs(offCentre(list, shown(QStringLiteral("lyric-row-15")))) < 2; }, 10000))
            return nullptr;
        return list;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Skipping the scene for offsetLabels leaves `_scene` null, which cleanup() allows for.
    void init() {
        // The label table needs no scene.
        if (QTest::currentTestFunction() == QLatin1String("offsetLabels")) return;
        _scene = std::make_unique<RouterScene>();
        registerDemoLibraryRoutes(_scene->server(), 20);
        _lyrics = registerLyricRoutes(_scene->server(), 20);
        // Stored before prepare(), so a test can still change or remove these lyrics there.
        _lyrics->contents.insert(kTimed, timedLyrics());
        _remote = registerRemoteLyricRoutes(_scene->server(), _lyrics);
        // The replacement takes its HTTP client from the container, so its requests go through the
        // scene's own client.
        container().overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
            return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
        });
        // Runs after the routes and the override above, so a test can replace either. The player's
        // override comes later and would win over one made here.
        prepare();
        PlayerControllerDependencies deps;
        // Copied into the lambda by value, so the player doesn't reach back into the scene for it.
        const QString base = _scene->server().baseUrl().toString();
        deps.readServerBaseUrl = [base]() { return base; };
        _engine = std::make_shared<ScriptedAudioBackend>();
        _player = std::make_shared<PlayerController>(_engine, std::move(deps));
        // Set before the sign-in and the window, so whatever they read from the container already
        // gets this player.
        container().overrideWithValue(playerControllerProvider, _player);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(1000, 720));
    }

    void cleanup() {
        // Undoes a case that switched the language, so the next one starts in English again, even
        // after a failure.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        if (!_scene) return;
        // Leaves the lyrics page while the player is still alive. The player is disposed next and
        // the scene, whose container also holds it, goes last.
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle(100);
        if (_player) _player->dispose();
        _player.reset();
        _scene.reset();
    }
};

}  // namespace moravine::test
