// Without an X11 display (here the offscreen platform) the hot-key plug-in
// has no way to register system-wide keys: it says so, and the app reads its
// answer as "in-app shortcuts only".

#include "features/shortcuts/data/global_shortcut_channel.h"
#include "global_shortcut_plugin.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QGuiApplication>

using namespace moravine;

class GlobalShortcutPluginUnsupportedTest : public QObject {
    Q_OBJECT
private slots:
    void answersAsUnsupported() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        auto [appEnd, hostEnd] = BinaryMessenger::createPair();
        GlobalShortcutPlugin plugin(hostEnd.get());
        QVERIFY(!plugin.isSupported());

        MethodChannel raw(GlobalShortcutPlugin::channelName, appEnd.get());
        QCOMPARE(test::awaitTask(raw.invoke(QStringLiteral("isSupported"))), QCborValue(false));
        const QCborValue cleared = test::awaitTask(raw.invoke(QStringLiteral("clear")));
        QVERIFY(cleared.isNull() || cleared.isUndefined());

        GlobalShortcutChannel channel(appEnd.get());
        const auto set = ShortcutBindings::defaults().withBinding(ShortcutAction::mute,
                                                                  *ShortcutBinding::decode(QStringLiteral("ctrl+alt+KeyM")));
        const auto result = test::awaitTask(channel.apply(set));
        QCOMPARE(result, GlobalShortcutResult::empty());
        QCOMPARE(result.scopeOf(ShortcutAction::mute), GlobalShortcutScope::appOnly);
    }
};

MORAVINE_TEST_MAIN(GlobalShortcutPluginUnsupportedTest)
#include "tst_global_shortcut_plugin_unsupported.moc"
