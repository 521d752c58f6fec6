// The shortcut settings card as real QML (offscreen): capture of a new binding
// with real key events, conflicts, the scope chips and the status line for
// the host's answers, clearing, resetting, and a screenshot while it waits.

#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "features/shortcuts/application/shortcut_capture_active.h"
#include "features/shortcuts/presentation/shortcut_settings_model.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

using namespace moravine;

namespace {

// The host's end of the hot-key channel: registers every combination with
// Control, Alt or Meta on a key it knows, unless the combination is "taken".
struct ScriptedHost {
    // The handler captures this, so the host must stay at one address while calls can still
    // arrive. The fixture therefore keeps it behind a unique_ptr.
    ScriptedHost() {
        auto [app, host] = BinaryMessenger::createPair();
        appEnd = std::move(app);
        hostEnd = std::move(host);
        MethodChannel(GlobalShortcutChannel::channelName, hostEnd.get())
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                // Counted before any binding is judged, so a call whose bindings are all refused
                // counts too.
                ++applyCalls;
                QCborArray registered, failures;
                for (const QCborValue &item : call.arguments.toMap().value(QStringLiteral("bindings")).toArray()) {
                    const QCborMap b = item.toMap();
                    const QString action = b.value(QStringLiteral("action")).toString();
                    const QString key = b.value(QStringLiteral("key")).toString();
                    QString reason;
                    // The order of these checks decides the reason given. A bare MediaTrackNext is
                    // reported as unsupported_key although it has no modifier either. The prefix
                    // test is case-sensitive: "KeyP" passes, "keyP" does not.
                    if (key.startsWith(QLatin1String("Media")) || key.startsWith(QLatin1String("key")))
                        reason = QStringLiteral("unsupported_key");
                    else if (!b.value(QStringLiteral("control")).toBool() && !b.value(QStringLiteral("alt")).toBool() &&
                             !b.value(QStringLiteral("meta")).toBool())
                        reason = QStringLiteral("global_requires_modifier");
                    else if (taken.contains(key))
                        reason = QStringLiteral("already_registered");
                    // Each binding lands in exactly one of the two lists, so a single reply can
                    // mix successes and refusals. The call itself still ends in success.
                    if (reason.isEmpty()) {
                        registered.append(action);
                    } else {
                        QCborMap failure;
                        failure.insert(QStringLiteral("action"), action);
                        failure.insert(QStringLiteral("reason"), reason);
                        failures.append(failure);
                    }
                }
                QCborMap reply;
                reply.insert(QStringLiteral("registered"), registered);
                reply.insert(QStringLiteral("failures"), failures);
                result.success(reply);
            });
    }
    std::unique_ptr<BinaryMessenger> appEnd;
    std::unique_ptr<BinaryMessenger> hostEnd;
    // Compared with the key name alone: "KeyK" in here refuses ctrl+alt+KeyK as well as meta+KeyK.
    QSet<QString> taken;  // key names other programs hold
    int applyCalls = 0;
};

}  // namespace

// Drives the card through a real window while ScriptedHost answers the channel. Preferences live
// in one directory shared by all tests, so init() removes the file and start() builds a new
// container and view over it. Calling start() again inside a test keeps both the file and the
// host, which is how a restart is played.
class ShortcutSettingsCardTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<ScriptedHost> _host;
    std::unique_ptr<QQuickView> _view;

    QString prefsFile() const { return _dir.filePath(QStringLiteral("prefs.json")); }

    // A fresh run of the app over the same preferences file.
    void start() {
        // The card goes before the providers it uses. Resetting the scope explicitly also matters:
        // the assignment below would otherwise build the new scope while the old one still exists.
        _view.reset();
        _scope.reset();
        _scope = std::make_unique<ProviderScope>();
        const QString file = prefsFile();
        // Both overrides have to be in place before setSource() creates the card. The path is
        // captured by value because the factory can run after this function has returned.
        _scope->container().overrideProvider(preferenceStoreProvider,
                                             [file](ProviderRef &) { return std::make_shared<PreferenceStore>(file); });
        // The channel gets a raw pointer to an end that _host owns, so _host has to exist before
        // start() and be released after the scope.
        _scope->container().overrideWithValue(globalShortcutChannelProvider,
                                              std::make_shared<GlobalShortcutChannel>(_host->appEnd.get()));
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The window takes its size from the card: the width is fixed at 640 below and the height
        // follows the content.
        _view->setResizeMode(QQuickView::SizeViewToRootObject);
        _view->setColor(QColor(0x09, 0x0B, 0x13));
        // Initial properties apply only to a root object created afterwards, so this comes before
        // setSource().
        _view->setInitialProperties({{QStringLiteral("width"), 640}});
        _view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/features/shortcuts/presentation/ShortcutSettingsCard.qml")));
        // Shows the first QML error as the message. When this fails within init(), Qt Test skips
        // the test function.
        QVERIFY2(_view->status() == QQuickView::Ready, qPrintable(_view->errors().isEmpty() ? QString() : _view->errors().first().toString()));
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }

    // Belongs to the current root object, so fetch it anew after each start() instead of keeping
    // the pointer.
    ShortcutSettingsModel *model() { return _view->rootObject()->property("model").value<ShortcutSettingsModel *>(); }
    // The enum value is the row index, so the model has to list its rows in enum order. The same
    // number ends the object names of the row's controls.
    QVariantMap row(ShortcutAction action) { return model()->rows().at(int(action)).toMap(); }
    // Searches the visual tree (delegates of repeaters have no object parent).
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        // Depth first with the parent before its children, so the first match wins when a name
        // occurs twice. The result is null when nothing matches.
        if (from->objectName() == name) return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem *item(const QString &name) { return find(_view->rootObject(), name); }
    // Asks the container and not the view, so it still works after a test has dropped the view.
    bool captureActive() { return ProviderContainer::instance().read(shortcutCaptureActiveProvider)->value(); }

    void click(const QString &name) {
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        // Items have their own coordinates while the mouse event needs the window's. For a 40 by
        // 20 button the point (20, 10) is mapped to the scene.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(_view.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    QString bindingButton(ShortcutAction a) { return QStringLiteral("bindingButton_%1").arg(int(a)); }

private slots:
    // The labels are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        // The directory outlives each test. Without this, bindings saved by one test would replace
        // the defaults the next one expects.
        QFile::remove(prefsFile());
        _host = std::make_unique<ScriptedHost>();
        start();
    }
    void cleanup() {
        // Reverse order of use: the card, then the container with its channel, then the host whose
        // messenger end the channel was given. A view already dropped by the test does no harm
        // here.
        _view.reset();
        _scope.reset();
        _host.reset();
    }

    void captureWaitsForTheCompletingKey() {
        click(bindingButton(ShortcutAction::mute));
        QVERIFY(captureActive());
        QCOMPARE(model()->capturing(), int(ShortcutAction::mute));
        QQuickItem *box = item(QStringLiteral("ShortcutCapture"));
        QVERIFY(box);
        // Key events go to the item with active focus, so wait until the capture box has it before
        // sending any.
        QTRY_VERIFY(_view->activeFocusItem() && _view->activeFocusItem()->objectName() == QLatin1String("ShortcutCapture"));
        QVERIFY(item(QStringLiteral("captureHint"))->isVisible());

        // Modifiers alone keep the box waiting.
        QTest::keyPress(_view.get(), Qt::Key_Control, Qt::ControlModifier);
        // Both modifiers are pressed and not released, as when a user holds them, and the modifier
        // argument grows with each key.
        QTest::keyPress(_view.get(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(model()->capturing(), int(ShortcutAction::mute));

        // The card while it waits, kept for people to look at.
        const QImage shot = _view->grabWindow();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/shortcut_settings_card_capturing.png")));
        // Samples every third pixel in both directions. A blank window would give one colour; at
        // least nine are needed to pass.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QStringLiteral("only %1 colours").arg(colours.size())));

        QTest::keyPress(_view.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        // Capture ends within the key event, so this is compared at once. The chip further down
        // depends on the host's reply over the channel and has to be waited for.
        QCOMPARE(model()->capturing(), -1);
        QVERIFY(!captureActive());
        QCOMPARE(row(ShortcutAction::mute).value(QStringLiteral("bindingText")).toString(), QStringLiteral("Ctrl + Shift + P"));
        QTRY_COMPARE(row(ShortcutAction::mute).value(QStringLiteral("chipText")).toString(), QStringLiteral("全局"));
        QVERIFY(item(QStringLiteral("scopeChip_5"))->isVisible());
    }

    // Escape is not taken as a binding: the wait ends and play/pause keeps its default, the space
    // bar.
    void escapeCancelsAndKeepsTheBinding() {
        click(bindingButton(ShortcutAction::playPause));
        QTRY_VERIFY(_view->activeFocusItem() && _view->activeFocusItem()->objectName() == QLatin1String("ShortcutCapture"));
        QTest::keyClick(_view.get(), Qt::Key_Escape);
        QCOMPARE(model()->capturing(), -1);
        QVERIFY(!captureActive());
        QCOMPARE(row(ShortcutAction::playPause).value(QStringLiteral("bindingText")).toString(), QStringLiteral("空格"));
        QVERIFY(!item(QStringLiteral("captureHint"))->isVisible());
    }

    void capturedCombinationMovesFromItsOwner() {
        click(bindingButton(ShortcutAction::mute));
        QTRY_VERIFY(_view->activeFocusItem() && _view->activeFocusItem()->objectName() == QLatin1String("ShortcutCapture"));
        // The up arrow is the default of volumeUp. A combination has one owner at most, so giving
        // it to mute leaves volumeUp unbound, with its chip and clear button hidden.
        QTest::keyClick(_view.get(), Qt::Key_Up);
        QCOMPARE(row(ShortcutAction::mute).value(QStringLiteral("bindingText")).toString(), QStringLiteral("↑"));
        QVERIFY(!row(ShortcutAction::volumeUp).value(QStringLiteral("bound")).toBool());
        QVERIFY(!item(QStringLiteral("scopeChip_3"))->isVisible());
        QVERIFY(!item(QStringLiteral("clearButton_3"))->isVisible());
    }

    void chipsFollowTheHostsAnswer() {
        // Bindings are set on the provider directly, so the test covers the host's answer and its
        // display without the capture box.
        auto bindings = ProviderContainer::instance().read(shortcutBindingsProvider);
        // decode() returns an optional that is dereferenced unchecked, so the text has to be a
        // valid binding.
        bindings->assign(ShortcutAction::next, *ShortcutBinding::decode(QStringLiteral("MediaTrackNext")));
        bindings->assign(ShortcutAction::mute, *ShortcutBinding::decode(QStringLiteral("ctrl+alt+KeyP")));
        QTRY_COMPARE(row(ShortcutAction::mute).value(QStringLiteral("chipText")).toString(), QStringLiteral("全局"));
        QCOMPARE(row(ShortcutAction::mute).value(QStringLiteral("chipTone")).toString(), QStringLiteral("primary"));
        QCOMPARE(row(ShortcutAction::next).value(QStringLiteral("chipText")).toString(), QStringLiteral("该键不支持全局"));
        QCOMPARE(row(ShortcutAction::next).value(QStringLiteral("chipTone")).toString(), QStringLiteral("error"));
        // The space bar has no modifier, which counts as a normal in-app binding: the tone is
        // muted, not error.
        QCOMPARE(row(ShortcutAction::playPause).value(QStringLiteral("chipText")).toString(), QStringLiteral("仅应用内"));
        QCOMPARE(row(ShortcutAction::playPause).value(QStringLiteral("chipTone")).toString(), QStringLiteral("muted"));
        // One refused key does not turn the whole status into a failure. Only ctrl+alt+KeyP is
        // counted, hence 1 in the text.
        QCOMPARE(model()->statusKind(), QStringLiteral("registered"));
        QCOMPARE(model()->statusText(), QStringLiteral("1 个组合已注册为系统级热键，岚舟在后台也能用。"));
    }

    void takenCombinationsAreNamedAndRetried() {
        _host->taken = {QStringLiteral("KeyK"), QStringLiteral("KeyJ")};
        auto bindings = ProviderContainer::instance().read(shortcutBindingsProvider);
        bindings->assign(ShortcutAction::seekForward, *ShortcutBinding::decode(QStringLiteral("ctrl+alt+KeyK")));
        bindings->assign(ShortcutAction::next, *ShortcutBinding::decode(QStringLiteral("meta+KeyJ")));
        QTRY_COMPARE(model()->statusKind(), QStringLiteral("taken"));
        // The names do not follow the order of assignment: seekForward was bound first, yet next
        // is listed before it.
        QCOMPARE(model()->statusText(), QStringLiteral("下一曲、快进 10 秒 的组合已被其他程序占用，无法全局生效。请换一个组合。"));
        QCOMPARE(row(ShortcutAction::next).value(QStringLiteral("chipText")).toString(), QStringLiteral("组合被占用"));
        QTRY_VERIFY(item(QStringLiteral("retryButton"))->isVisible());

        // The other program lets go; retry registers the set again.
        _host->taken.clear();
        // Earlier assignments already caused calls, so the retry is measured as a difference from
        // this value.
        const int calls = _host->applyCalls;
        click(QStringLiteral("retryButton"));
        // The bindings have not changed, so it is the button alone that sends the set again.
        QTRY_COMPARE(_host->applyCalls, calls + 1);
        QTRY_COMPARE(model()->statusKind(), QStringLiteral("registered"));
        QCOMPARE(model()->statusText(), QStringLiteral("2 个组合已注册为系统级热键，岚舟在后台也能用。"));
    }

    void clearAllSurvivesRestartAndResetRestores() {
        click(QStringLiteral("clearAllButton"));
        for (ShortcutAction action : allShortcutActions()) QVERIFY(!row(action).value(QStringLiteral("bound")).toBool());
        QTRY_COMPARE(model()->statusText(),
                     QStringLiteral("当前没有系统级热键。给任意动作加上 Ctrl / Alt / Win 后，即使岚舟在后台也能用。"));
        // Restarts over the same file without init() removing it. An empty set must have been
        // saved as such, because a missing file would bring the defaults back.
        start();
        for (ShortcutAction action : allShortcutActions()) QVERIFY(!row(action).value(QStringLiteral("bound")).toBool());

        click(QStringLiteral("resetButton"));
        // The right arrow is the default of next, so this shows that reset replaced the stored
        // empty set.
        QCOMPARE(row(ShortcutAction::next).value(QStringLiteral("bindingText")).toString(), QStringLiteral("→"));
        click(QStringLiteral("clearButton_1"));
        QVERIFY(!row(ShortcutAction::next).value(QStringLiteral("bound")).toBool());
    }

    void closingTheCardEndsTheWait() {
        click(bindingButton(ShortcutAction::next));
        QVERIFY(captureActive());
        // Drops the card in mid-capture, without Escape. The flag lives in the container, which
        // outlives the card, so closing has to lower it.
        _view.reset();
        QVERIFY(!captureActive());
    }

    // The help note opened from the card's "?" names the app by its name in
    // the language shown: 岚舟 in Chinese, Moravine in English.
    void theHelpNoteNamesTheApp_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("otherName");
        QTest::newRow("zh") << "zh" << "岚舟" << "Moravine";
        QTest::newRow("en") << "en" << "Moravine" << "岚舟";
    }
    void theHelpNoteNamesTheApp() {
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, otherName);
        AppLocalizations::setActiveLocaleName(locale);
        // A failed check returns early, and the other tests compare Chinese texts, so the locale
        // is put back on every way out.
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        // init() has already built the card in Chinese; it is built again so that its texts come
        // from the chosen locale.
        start();
        QQuickItem *help = nullptr;
        // Only the prefix of the name is fixed here. If several visible items match, the last one
        // is used.
        for (QQuickItem *candidate : _view->contentItem()->findChildren<QQuickItem *>())
            if (candidate->objectName().startsWith(QLatin1String("setting-help-")) && candidate->isVisible()) help = candidate;
        QVERIFY(help);
        click(help->objectName());
        // The note shown in the dialog, with the card's status under it.
        QString note;
        // The lambda runs again on each try until the dialog's text has appeared.
        QTRY_VERIFY([&] {
            for (QQuickItem *candidate : _view->contentItem()->findChildren<QQuickItem *>()) {
                const QString text = candidate->property("text").toString();
                // The phrase alone is not enough: the status line for no global hot keys contains
                // it too. The length limit keeps that shorter text out.
                if (candidate->isVisible() && text.contains(QLatin1String("Ctrl / Alt / Win")) && text.size() > 120) note = text;
            }
            return !note.isEmpty();
        }());
        QVERIFY2(note.contains(name) && !note.contains(otherName), qPrintable(note));
        // Some status texts do not name the app at all, so only the absence of the other name is
        // checked.
        QVERIFY2(!model()->statusText().contains(otherName), qPrintable(model()->statusText()));
    }

    void loadFailureIsShown() {
        {
            // A plain true stands where the saved bindings belong. The inner block ends the
            // store's life before start() opens the same file, and the restart is needed because
            // init() has already loaded the card without it.
            PreferenceStore store(prefsFile());
            store.set(QStringLiteral("player_shortcuts.bindings.v1"), true);
        }
        start();
        QQuickItem *error = item(QStringLiteral("loadErrorText"));
        QVERIFY(error && error->isVisible());
        // Said in the user's words, not the parser's.
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("快捷键配置读取失败：已保存的快捷键已损坏，当前使用默认按键。"));
        // The error takes the place of the status line; the two are not shown together.
        QVERIFY(!item(QStringLiteral("statusLine"))->isVisible());
    }
};

MORAVINE_TEST_MAIN(ShortcutSettingsCardTest)
#include "tst_shortcut_settings_card.moc"
