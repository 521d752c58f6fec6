// The tray lyric on a desktop whose tray is a status notifier host: on a
// session bus of the test's own (a dbus-daemon it starts) a watcher and a
// host of the test's own, and the plug-in's item on it. The item registers
// with the watcher, its label follows the lyric line with a label guide of
// the item's width rules, its tooltip is escaped for hosts that read markup,
// the host's clicks and menu choices arrive at the app as commands, and the
// item goes when the lyric is switched off or closed from its menu. Without
// a watcher the tray is Qt's icon, as before.

#include "taskbar_lyrics/status_notifier_item.h"
#include "taskbar_lyrics/status_notifier_types.h"
#include "taskbar_lyrics/taskbar_lyrics_drawing.h"
#include "taskbar_lyrics/taskbar_lyrics_plugin.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFontMetricsF>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QPointer>

using namespace moravine;

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The desktop's watcher: remembers the items that registered.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&mutex);
        return registered;
    }
    mutable QMutex mutex;
    QStringList registered;
    QStringList senders;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service) {
        QMutexLocker lock(&mutex);
        registered.append(service);
        senders.append(message().service());
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
};

// What the host hears from the item.
class HostEars : public QObject {
    Q_OBJECT
public:
    QStringList labels;
    QStringList guides;
    int newIcons = 0;
    int newToolTips = 0;
    int layoutUpdates = 0;
public Q_SLOTS:
    void label(const QString &text, const QString &guide) {
        labels.append(text);
        guides.append(guide);
    }
    void icon() { ++newIcons; }
    void toolTip() { ++newToolTips; }
    void layout(uint, int) { ++layoutUpdates; }
};

QCborMap syllable(const QString &text, qint64 start, qint64 end) {
    return QCborMap{{QStringLiteral("text"), text}, {QStringLiteral("startMs"), start}, {QStringLiteral("endMs"), end}};
}

qreal widthOf(const QString &text, double fontSize) {
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    return QFontMetricsF(taskbar_lyrics::lineFont(fontSize), &probe).horizontalAdvance(text);
}

}  // namespace

class StatusNotifierTest : public QObject {
    Q_OBJECT

    QProcess _daemon;
    QString _address;
    QThread _watcherThread;
    Watcher *_watcher = nullptr;
    std::unique_ptr<BinaryMessenger> _appEnd;
    std::unique_ptr<BinaryMessenger> _hostEnd;
    std::unique_ptr<TaskbarLyricsPlugin> _plugin;
    QStringList _commands;

    QDBusConnection itemBus() { return QDBusConnection(QStringLiteral("sni-item")); }
    QDBusConnection hostBus() { return QDBusConnection(QStringLiteral("sni-host")); }

    // The watcher's object stays; the watcher comes and goes with its name.
    void registerWatcher() { QVERIFY(hostBus().registerService(StatusNotifierItem::watcherService)); }
    void unregisterWatcher() { QVERIFY(hostBus().unregisterService(StatusNotifierItem::watcherService)); }

    void makePlugin(bool qtTray = false) {
        auto [app, host] = BinaryMessenger::createPair();
        _appEnd = std::move(app);
        _hostEnd = std::move(host);
        TrayHost tray;
        tray.available = [qtTray] { return qtTray; };
        tray.iconGeometry = [](const QSystemTrayIcon &) { return QRect(); };
        tray.statusNotifierBus = itemBus();
        _plugin = std::make_unique<TaskbarLyricsPlugin>(_hostEnd.get(), TaskbarLyricsPlugin::Clock(), tray);
        _commands.clear();
        MethodChannel(TaskbarLyricsPlugin::channelName, _appEnd.get())
            .setMethodCallHandler([this](const MethodCall &call, MethodResult result) {
                if (call.method == QLatin1String("taskbarCommand"))
                    _commands.append(call.arguments.toMap().value(QStringLiteral("command")).toString());
                result.success();
            });
    }

    MethodResponse call(const QString &method, const QCborValue &arguments = QCborMap()) {
        std::optional<MethodResponse> response;
        MethodChannel(TaskbarLyricsPlugin::channelName, _appEnd.get())
            .invokeMethod(method, arguments, [&](const MethodResponse &r) { response = r; });
        [&] { QTRY_VERIFY(response.has_value()); }();
        return response.value_or(MethodResponse{});
    }
    MethodResponse enable(bool on) {
        return call(QStringLiteral("setTaskbarLyricsEnabled"), QCborMap{{QStringLiteral("enabled"), on}});
    }
    MethodResponse line(const QString &text) {
        return call(QStringLiteral("updateLyricLine"),
                    QCborMap{{QStringLiteral("text"), text},
                             {QStringLiteral("syllables"), QCborArray{syllable(text, 0, 1000)}}});
    }

    // A call from the host to the item, answered while the test waits.
    QDBusMessage ask(const QString &path, const QString &interface, const QString &method, const QVariantList &args) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(_plugin->statusNotifier()->serviceName(), path, interface, method);
        message.setArguments(args);
        return hostBus().call(message, QDBus::BlockWithGui, 5000);
    }
    QVariant property(const QString &path, const QString &interface, const QString &name) {
        const QDBusMessage reply = ask(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    }
    sni::MenuLayout menuLayout() {
        const QDBusMessage reply = ask(StatusNotifierItem::menuPath, kMenuInterface, QStringLiteral("GetLayout"),
                                       {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return {};
        return qdbus_cast<sni::MenuLayout>(reply.arguments().at(1));
    }
    int menuIdOf(const QString &label) {
        for (const sni::MenuLayout &entry : menuLayout().children)
            if (entry.properties.value(QStringLiteral("label")).toString() == label) return entry.id;
        return -1;
    }
    void clickEntry(int id) {
        QDBusMessage reply = ask(StatusNotifierItem::menuPath, kMenuInterface, QStringLiteral("Event"),
                                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        sni::registerTypes();
        _daemon.setProgram(QStringLiteral("dbus-daemon"));
        _daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                              QStringLiteral("--print-address=1")});
        _daemon.start();
        QVERIFY2(_daemon.waitForStarted(), "dbus-daemon runs");
        QTRY_VERIFY(_daemon.canReadLine());
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        QVERIFY(!_address.isEmpty());
        QVERIFY(QDBusConnection::connectToBus(_address, QStringLiteral("sni-item")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(_address, QStringLiteral("sni-host")).isConnected());
        // On a thread of its own, as the desktop's watcher is another
        // process: the plug-in asks it with blocking calls.
        _watcher = new Watcher;
        QVERIFY(hostBus().registerObject(QStringLiteral("/StatusNotifierWatcher"), _watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                             QDBusConnection::ExportAllSignals));
        _watcher->moveToThread(&_watcherThread);
        connect(&_watcherThread, &QThread::finished, _watcher, &QObject::deleteLater);
        _watcherThread.start();
        registerWatcher();
    }
    void cleanupTestCase() {
        _plugin.reset();
        hostBus().unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(QStringLiteral("sni-item"));
        QDBusConnection::disconnectFromBus(QStringLiteral("sni-host"));
        _watcherThread.quit();
        _watcherThread.wait();
        _daemon.terminate();
        _daemon.waitForFinished(3000);
    }
    void cleanup() { _plugin.reset(); }

    // Switched on, the lyric is an item of its own, registered with the
    // watcher under its own name, and says it shows the line as a label.
    void theItemRegistersWithTheWatcher() {
        makePlugin();
        const QCborMap before = call(QStringLiteral("getStatus")).value.toMap();
        QCOMPARE(before.value(QStringLiteral("available")).toBool(), true);
        QCOMPARE(before.value(QStringLiteral("canShowLabel")).toBool(), true);
        const MethodResponse on = enable(true);
        QCOMPARE(on.kind, MethodResponse::Kind::success);
        const QCborMap status = on.value.toMap();
        QCOMPARE(status.value(QStringLiteral("isVisible")).toBool(), true);
        QCOMPARE(status.value(QStringLiteral("canShowLabel")).toBool(), true);
        QVERIFY(_plugin->showsStatusNotifier());
        const QString service = _plugin->statusNotifier()->serviceName();
        QTRY_VERIFY(_watcher->items().contains(service));
        QVERIFY(hostBus().interface()->isServiceRegistered(service).value());
        QCOMPARE(hostBus().interface()->serviceOwner(service).value(), itemBus().baseService());

        QCOMPARE(property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("Id")).toString(),
                 QStringLiteral("moravine"));
        QCOMPARE(property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("Status")).toString(),
                 QStringLiteral("Active"));
        QCOMPARE(property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("Menu"))
                     .value<QDBusObjectPath>().path(),
                 StatusNotifierItem::menuPath);
        const auto icons = qdbus_cast<sni::IconPixmaps>(
            property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("IconPixmap")));
        QCOMPARE(icons.size(), 1);
        QCOMPARE(icons[0].width, taskbar_lyrics::kStatusIconSize);
        QCOMPARE(icons[0].bytes.size(), icons[0].width * icons[0].height * 4);

        // Off: the item leaves the bus.
        const MethodResponse off = enable(false);
        QCOMPARE(off.value.toMap().value(QStringLiteral("isVisible")).toBool(), false);
        QTRY_VERIFY(!hostBus().interface()->isServiceRegistered(service).value());
    }

    // Each new line is the item's label, told with XAyatanaNewLabel and read
    // back as XAyatanaLabel; the tooltip holds it escaped.
    void theLabelFollowsTheLyrics() {
        makePlugin();
        QCOMPARE(enable(true).kind, MethodResponse::Kind::success);
        const QString service = _plugin->statusNotifier()->serviceName();
        HostEars ears;
        QVERIFY(hostBus().connect(service, StatusNotifierItem::objectPath, kItemInterface,
                                  QStringLiteral("XAyatanaNewLabel"), &ears, SLOT(label(QString, QString))));
        QVERIFY(hostBus().connect(service, StatusNotifierItem::objectPath, kItemInterface,
                                  QStringLiteral("NewToolTip"), &ears, SLOT(toolTip())));

        line(QStringLiteral("Hold the fire through the night"));
        QTRY_COMPARE(ears.labels.value(ears.labels.size() - 1), QStringLiteral("Hold the fire through the night"));
        QCOMPARE(property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("XAyatanaLabel")).toString(),
                 QStringLiteral("Hold the fire through the night"));
        QVERIFY(property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("XAyatanaLabelGuide"))
                    .toString()
                    .startsWith(QStringLiteral("Hold the fire")));

        line(QStringLiteral("<b>loud</b> & clear"));
        QTRY_COMPARE(ears.labels.value(ears.labels.size() - 1), QStringLiteral("<b>loud</b> & clear"));
        QTRY_VERIFY(ears.newToolTips >= 2);
        const auto tip = qdbus_cast<sni::ToolTip>(
            property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("ToolTip")));
        QCOMPARE(tip.description, QStringLiteral("&lt;b&gt;loud&lt;/b&gt; &amp; clear"));
        QCOMPARE(tip.title, QStringLiteral("Moravine"));
    }

    // The label takes the room of the line in the chosen size plus 14, at
    // least 60 and at most 320 (the line cut with an ellipsis beyond), and
    // 80 with no line; the guide tells the host that room.
    void theGuideSizesTheItem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<qreal>("itemMin");
        QTest::addColumn<qreal>("itemMax");
        QTest::addColumn<bool>("cut");
        // Widened with spaces, the guide may pass the room by one space.
        QTest::newRow("no line: 80") << QString() << 13.0 << 80.0 << 92.0 << false;
        QTest::newRow("one letter: 60") << QStringLiteral("a") << 13.0 << 60.0 << 72.0 << false;
        QTest::newRow("long line: 320") << QString(QStringLiteral("word ")).repeated(60) << 13.0 << 300.0 << 320.0 << true;
        QTest::newRow("long line, 24 pt: 320") << QString(QStringLiteral("word ")).repeated(60) << 24.0 << 290.0 << 320.0
                                               << true;
    }
    void theGuideSizesTheItem() {
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(qreal, itemMin);
        QFETCH(qreal, itemMax);
        QFETCH(bool, cut);
        makePlugin();
        call(QStringLiteral("setTaskbarStyle"), QCborMap{{QStringLiteral("color"), qint64(0xFFFF0000)},
                                                        {QStringLiteral("fontSize"), fontSize},
                                                        {QStringLiteral("followTheme"), true}});
        QCOMPARE(enable(true).kind, MethodResponse::Kind::success);
        line(text);
        const QString label =
            property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("XAyatanaLabel")).toString();
        const QString guide =
            property(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("XAyatanaLabelGuide")).toString();
        QCOMPARE(label.endsWith(QChar(0x2026)), cut);
        if (!cut) QCOMPARE(label, text);
        const qreal item = widthOf(guide, fontSize) + 14;
        QVERIFY2(item >= itemMin && item <= itemMax, qPrintable(QStringLiteral("%1 for %2").arg(item).arg(guide)));
        QVERIFY(widthOf(label, fontSize) + 14 <= 320.5);
    }

    // The host's click shows the window; the menu's entries, read over
    // dbusmenu, send their commands, and the play entry follows the state.
    void theMenuCommandsArrive() {
        makePlugin();
        QCOMPARE(enable(true).kind, MethodResponse::Kind::success);
        const QString service = _plugin->statusNotifier()->serviceName();
        HostEars ears;
        QVERIFY(hostBus().connect(service, StatusNotifierItem::menuPath, kMenuInterface, QStringLiteral("LayoutUpdated"),
                                  &ears, SLOT(layout(uint, int))));

        const sni::MenuLayout layout = menuLayout();
        QCOMPARE(layout.id, 0);
        QCOMPARE(layout.children.size(), 5);
        QStringList labels;
        for (const sni::MenuLayout &entry : layout.children)
            labels << (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                           ? QStringLiteral("-")
                           : entry.properties.value(QStringLiteral("label")).toString());
        const AppLocalizations &l10n = AppLocalizations::of();
        QCOMPARE(labels, (QStringList{l10n.text(QStringLiteral("lyrics.trayPrevious")),
                                      l10n.text(QStringLiteral("lyrics.trayPlay")),
                                      l10n.text(QStringLiteral("lyrics.trayNext")), QStringLiteral("-"),
                                      l10n.text(QStringLiteral("lyrics.trayClose"))}));

        QCOMPARE(ask(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("Activate"), {10, 10}).type(),
                 QDBusMessage::ReplyMessage);
        QTRY_COMPARE(_commands, QStringList{QStringLiteral("showWindow")});
        clickEntry(menuIdOf(l10n.text(QStringLiteral("lyrics.trayNext"))));
        clickEntry(menuIdOf(l10n.text(QStringLiteral("lyrics.trayPrevious"))));
        clickEntry(menuIdOf(l10n.text(QStringLiteral("lyrics.trayPlay"))));
        QTRY_COMPARE(_commands, (QStringList{QStringLiteral("showWindow"), QStringLiteral("next"),
                                             QStringLiteral("previous"), QStringLiteral("playPause")}));

        // Playing: the entry reads "pause", and the host is told the menu changed.
        call(QStringLiteral("updatePlaybackProgress"),
             QCborMap{{QStringLiteral("positionMs"), 0}, {QStringLiteral("isPlaying"), true}});
        QTRY_VERIFY(ears.layoutUpdates >= 1);
        QVERIFY(menuIdOf(l10n.text(QStringLiteral("lyrics.trayPause"))) > 0);

        // Close: the item goes, then the app hears "close".
        clickEntry(menuIdOf(l10n.text(QStringLiteral("lyrics.trayClose"))));
        QTRY_COMPARE(_commands.value(_commands.size() - 1), QStringLiteral("close"));
        QVERIFY(!_plugin->isShown());
        QTRY_VERIFY(!hostBus().interface()->isServiceRegistered(service).value());
    }

    // A host without menus of its own asks for the menu at a point: the
    // menu pops up there, and its "close" entry, clicked, removes the item
    // (and the menu, once the click is over) and tells the app.
    void aHostWithoutMenusGetsThePoppedUpMenu() {
        makePlugin();
        QCOMPARE(enable(true).kind, MethodResponse::Kind::success);
        const QString service = _plugin->statusNotifier()->serviceName();
        QCOMPARE(ask(StatusNotifierItem::objectPath, kItemInterface, QStringLiteral("ContextMenu"), {40, 30}).type(),
                 QDBusMessage::ReplyMessage);
        QMenu *menu = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<QMenu *>(widget); shown && shown->isVisible()) menu = shown;
            return menu != nullptr;
        }());
        QAction *close = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == AppLocalizations::of().text(QStringLiteral("lyrics.trayClose"))) close = action;
        QVERIFY(close);
        QPointer<QMenu> watched(menu);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(close).center());
        QTRY_COMPARE(_commands.value(_commands.size() - 1), QStringLiteral("close"));
        QVERIFY(!_plugin->isShown());
        QTRY_VERIFY(!watched);
        QTRY_VERIFY(!hostBus().interface()->isServiceRegistered(service).value());
    }

    // A panel restart: the watcher goes and comes back, and the item shown
    // registers with the new one.
    void aWatcherThatComesBackIsToldAgain() {
        makePlugin();
        QCOMPARE(enable(true).kind, MethodResponse::Kind::success);
        const QString service = _plugin->statusNotifier()->serviceName();
        QTRY_VERIFY(_watcher->items().contains(service));
        {
            QMutexLocker lock(&_watcher->mutex);
            _watcher->registered.clear();
        }
        unregisterWatcher();
        registerWatcher();
        QTRY_VERIFY(_watcher->items().contains(service));
    }

    // No watcher: the tray is Qt's icon, as before: without a tray host the
    // lyric is unsupported; with one, its tooltip holds the line as plain
    // text and the line is no label.
    void withoutAWatcherTheTrayIsQtsIcon() {
        unregisterWatcher();
        makePlugin(false);
        const QCborMap status = call(QStringLiteral("getStatus")).value.toMap();
        QCOMPARE(status.value(QStringLiteral("available")).toBool(), false);
        QCOMPARE(status.value(QStringLiteral("canShowLabel")).toBool(), false);
        const MethodResponse refused = enable(true);
        QCOMPARE(refused.kind, MethodResponse::Kind::error);
        QCOMPARE(refused.code, QStringLiteral("unsupported"));

        makePlugin(true);
        const MethodResponse on = enable(true);
        QCOMPARE(on.kind, MethodResponse::Kind::success);
        QCOMPARE(on.value.toMap().value(QStringLiteral("canShowLabel")).toBool(), false);
        QVERIFY(_plugin->isShown());
        QVERIFY(!_plugin->showsStatusNotifier());
        line(QStringLiteral("a <b>bold</b> line"));
        QCOMPARE(_plugin->shownToolTip(), TaskbarLyricsPlugin::plainToolTip(QStringLiteral("a <b>bold</b> line")));
        registerWatcher();
    }
};

int main(int argc, char *argv[]) {
    moravine::test::prepareIsolatedEnvironment();
    QApplication app(argc, argv);
    StatusNotifierTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_taskbar_lyrics_status_notifier.moc"
