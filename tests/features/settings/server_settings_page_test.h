#pragma once
// The settings hub under test: the signed-in shell against the fake server,
// a preference store whose saves can be made to fail, a tray and a desktop
// lyrics panel that say what they support, and the clicks and finders the
// hub's cases use.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"
#include "features/offline/application/playback_cache_controller.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "features/settings/presentation/server_settings_page_model.h"
#include "l10n/app_localizations.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>

#include <functional>

namespace moravine::test {

constexpr int kWait = 20000;

// The stored repository, with saves that fail on demand.
class SwitchableRepository : public PlayerPreferencesRepository {
public:
    explicit SwitchableRepository(std::shared_ptr<PreferenceStore> store) : _stored(std::move(store)) {}
    QCoro::Task<PlayerPreferences> load() override { return _stored.load(); }
    QCoro::Task<void> save(PlayerPreferences preferences) override {
        if (failSaves) throw PreferenceWriteError("disk is full");
        return _stored.save(std::move(preferences));
    }
    bool failSaves = false;

private:
    StoredPlayerPreferencesRepository _stored;
};

// A preference store whose folder is replaced by a file: every write fails.
struct BlockedStore {
    BlockedStore() {
        const QString folder = dir.filePath(QStringLiteral("blocked"));
        QDir().mkpath(folder);
        store = std::make_shared<PreferenceStore>(folder + QStringLiteral("/prefs.json"));
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        blocker.open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
};

inline std::shared_ptr<PreferenceStore> storeOf(RouterScene &scene) {
    return std::shared_ptr<PreferenceStore>(std::shared_ptr<void>(), &scene.preferences());
}

PlayerPreferences storedRecord(RouterScene &scene) { return StoredPlayerPreferencesRepository(storeOf(scene)).read(); }

inline QQuickItem *page(RouterScene &scene) { return shown(scene, QStringLiteral("server-settings-page")); }

inline ServerSettingsPageModel *modelOf(RouterScene &scene) {
    return qobject_cast<ServerSettingsPageModel *>(QQmlProperty::read(page(scene), "model").value<QObject *>());
}

// Scrolls the hub so that `item` is inside the window, again while the
// content above it still changes height.
inline void reveal(RouterScene &scene, QQuickItem *item) {
    QQuickItem *flick = scene.findVisible(QStringLiteral("server-settings-content"));
    QVERIFY(flick && item);
    QQuickItem *content = qvariant_cast<QQuickItem *>(flick->property("contentItem"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QPointF inContent = item->mapToItem(content, QPointF(0, 0));
        const qreal maxY = qMax(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", qBound(0.0, inContent.y() - flick->height() / 3, maxY));
        scene.settle(80);
        const QPointF inFlick = item->mapToItem(flick, QPointF(0, 0));
        if (inFlick.y() >= 0 && inFlick.y() + item->height() <= flick->height()) return;
    }
}

// The open help dialog of a setting under `item`, or null.
inline QObject *shownHelpDialogUnder(QQuickItem *item) {
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == QLatin1String("settingHelpDialog") &&
            child->property("visible").toBool())
            return child;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = shownHelpDialogUnder(child)) return found;
    return nullptr;
}
inline QObject *shownHelpDialog(RouterScene &scene) { return shownHelpDialogUnder(scene.window().contentItem()); }

inline QQuickItem *control(RouterScene &scene, const QString &name) {
    QQuickItem *item = shown(scene, name);
    if (item) reveal(scene, item);
    return item;
}

inline void clickAt(RouterScene &scene, QQuickItem *item, qreal fraction) {
    const QPoint at = item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, at);
}

inline bool showHub(RouterScene &scene, int width, int height, const QString &user = QStringLiteral("demo"),
             const QString &password = QStringLiteral("moravine-demo")) {
    if (!scene.signIn(user, password)) return false;
    if (!scene.show(width, height)) return false;
    scene.router().go(QStringLiteral("/settings"));
    return QTest::qWaitFor([&] { return scene.findVisible(QStringLiteral("feature-settings-card")) != nullptr; }, kWait);
}

// A tray host that answers what it can do and ignores the rest.
class TrayWithSupport : public TaskbarLyricsOverlay {
public:
    explicit TrayWithSupport(TaskbarLyricsSupport support) : _support(support) {}
    QCoro::Task<bool> isAvailable() override { co_return _support.trayAvailable; }
    QCoro::Task<TaskbarLyricsSupport> support() override { co_return _support; }
    QCoro::Task<void> setEnabled(bool) override { co_return; }
    QCoro::Task<void> setStyle(qint64, bool, double) override { co_return; }
    QCoro::Task<void> updateLyricLine(QString, QList<TaskbarLyricSyllableValue>) override { co_return; }
    QCoro::Task<void> updatePlaybackProgress(LyricDuration, bool) override { co_return; }
    void dispose() override {}

private:
    TaskbarLyricsSupport _support;
};

// One control of the hub, how to change it, and what the record holds after.
struct KeyedChange {
    QString control;
    std::function<void(RouterScene &, QQuickItem *)> act;
    // Applied to the record before the change: the record expected after it.
    std::function<void(PlayerPreferences &, QQuickItem *)> expect;
};

inline void press(RouterScene &scene, QQuickItem *item) { click(scene, item); }

// A desktop lyric panel that can lock its position and remembers, for each
// lock call, what the store held at that moment.
class LockablePanel : public DesktopLyricsOverlay {
public:
    explicit LockablePanel(RouterScene &scene) : _scene(scene) {}
    QCoro::Task<LyricsOverlayCapability> getCapability() override {
        LyricsOverlayCapability c;
        c.supportsLockPosition = true;
        c.supportsSystemOverlay = true;
        co_return c;
    }
    QCoro::Task<LyricsOverlayStatus> setLocked(bool locked) override {
        lockCalls.append({locked, storedRecord(_scene).desktopLyricsPositionLocked});
        co_return LyricsOverlayStatus{};
    }
    QCoro::Task<LyricsOverlayStatus> getStatus() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> requestPermission() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> configure(bool, LyricsTextAlignment, qint64, double, double) override {
        co_return LyricsOverlayStatus{};
    }
    QCoro::Task<LyricsOverlayStatus> show(QString) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> update(QString) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> updateWordByWord(DesktopLyricsWordFrame) override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> hide() override { co_return LyricsOverlayStatus{}; }
    QCoro::Task<LyricsOverlayStatus> dispose() override { co_return LyricsOverlayStatus{}; }
    // (requested lock, stored lock at the time of the call)
    QList<std::pair<bool, bool>> lockCalls;

private:
    RouterScene &_scene;
};

}  // namespace moravine::test

using namespace moravine;
using namespace moravine::test;
