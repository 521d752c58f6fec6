// The glass preference reaches the glass scope of the root view: turning it
// on switches cards to glass at once, turning it off back to the plain card.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/glass_scene.h"
#include "support/test_env.h"

#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

class LiquidGlassFlagTest : public QObject {
    Q_OBJECT
private slots:
    void preferenceSwitchesTheCards() {
        QTemporaryDir dir;
        ProviderScope scope;
        scope.container().overrideWithValue(
            preferenceStoreProvider, std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("prefs.json"))));

        QmlWindow w(QByteArray(R"(
import QtQuick
import Moravine
Item {
    width: 300; height: 200
    LiquidGlassScope.enabled: LiquidGlassFlag.enabled
    LiquidGlassCard { objectName: "card"; width: 200; height: 120 }
}
)"));
        QVERIFY(w.ready());
        const auto form = [&w] { return w.find("card")->property("form").value<QQuickItem *>()->objectName(); };
        QCOMPARE(form(), QStringLiteral("liquid-glass-card-fallback"));  // off by default

        auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
        awaitTask(controller->setLiquidGlassEnabled(true));
        QTRY_COMPARE(form(), QStringLiteral("liquid-glass-card"));
        awaitTask(controller->setLiquidGlassEnabled(false));
        QTRY_COMPARE(form(), QStringLiteral("liquid-glass-card-fallback"));
    }
};

MORAVINE_TEST_MAIN(LiquidGlassFlagTest)
#include "tst_liquid_glass_flag.moc"
