// The cast device sheet's model: which sections show for which state of the
// outputs, and a track sent from it to a receiver of the server's AirPlay
// proxy, with the sheet's own words for the outcome.

#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/presentation/cast_sheet_model.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::SignInWorld;

// QVariant carries the rows of a data table, so both structs must be known metatypes before
// addColumn and QFETCH can use them. The macro has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(moravine::CastSheetInputs)
Q_DECLARE_METATYPE(moravine::CastSheetSections)

namespace {

// The id doubles as the name, so a row needs a single string to make a receiver.
AirPlayDevice receiver(const QString &id) {
    return AirPlayDevice::fromJson(QJsonObject{{"id", id}, {"name", id}});
}

// Takes the four sections a row expects and derives the last two fields from them. The card shows
// when none of local output, XiaoAi and AirPlay shows, and the link is its exact opposite. The
// remote flag has no say in this: sections(true, false, false, true) drops the card because of
// AirPlay, not because of remote.
CastSheetSections sections(bool remote, bool local, bool xiaoAi, bool airPlay) {
    CastSheetSections s{remote, local, xiaoAi, airPlay, false, false};
    s.noPluginsCard = !(local || xiaoAi || airPlay);
    s.pluginLink = !s.noPluginsCard;
    return s;
}

}  // namespace

class CastSheetModelTest : public QObject {
    Q_OBJECT

    QUdpSocket _silentSsdp;

private slots:
    void initTestCase() {
        // The messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Port 0 lets the system pick a free one. Nothing ever reads or answers on this socket; it
        // holds the port so that a search sent there meets silence, whatever real devices are on
        // the network.
        QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    void sectionVisibility_data() {
        QTest::addColumn<CastSheetInputs>("inputs");
        QTest::addColumn<CastSheetSections>("shown");
        // Each later row starts from a copy of this, or of a row built on it, and changes only
        // what it is about, so a failing row points at the field it sets.
        CastSheetInputs none;
        none.xiaoAiConfig.useServerProxy = false;  // not configured
        QTest::newRow("nothing configured or online") << none << sections(false, false, false, false);

        CastSheetInputs airPlayAutoPush = none;
        // The setting alone brings the section up; the device list is still empty here.
        airPlayAutoPush.airPlayConfig.autoPushEnabled = true;
        QTest::newRow("AirPlay auto-push without receivers") << airPlayAutoPush << sections(false, false, false, true);

        CastSheetInputs listed = none;
        listed.cast.airPlayDevices = {receiver(QStringLiteral("k"))};
        QTest::newRow("a receiver listed") << listed << sections(false, false, false, true);

        CastSheetInputs activeReceiver = none;
        // An active receiver counts even when the list lacks it, and this is the one row that
        // expects the remote section too.
        activeReceiver.cast.activeAirPlayDevice = receiver(QStringLiteral("k"));
        QTest::newRow("an active receiver, none listed") << activeReceiver << sections(true, false, false, true);

        CastSheetInputs localOffline = none;
        localOffline.localConfig.autoPushEnabled = true;
        // The status says offline, so the section can only come from the auto-push setting above.
        localOffline.localStatus = LocalOutputStatus::offline(QStringLiteral("down"));
        QTest::newRow("local auto-push while offline") << localOffline << sections(false, true, false, false);

        CastSheetInputs localOnline = none;
        LocalOutputStatus online;
        // The counterpart of the row before: auto-push is left as it was and the online status has
        // to be enough.
        online.online = true;
        localOnline.localStatus = online;
        QTest::newRow("local output online") << localOnline << sections(false, true, false, false);

        CastSheetInputs localDisabled = localOnline;
        // The sole difference from the online row is the enabled flag, and the expected sections
        // are the same, so the flag must not hide an output.
        localDisabled.localConfig.enabled = false;
        QTest::newRow("switched off outputs still show") << localDisabled << sections(false, true, false, false);

        CastSheetInputs speakers = none;
        // Configuration and at least one speaker are needed together. The two rows after this one
        // each take one half away and expect the section to be gone.
        speakers.xiaoAiConfig.useServerProxy = true;
        speakers.xiaoAiSpeakers = 1;
        QTest::newRow("XiaoAi configured with a speaker") << speakers << sections(false, false, true, false);

        CastSheetInputs noSpeakers = speakers;
        noSpeakers.xiaoAiSpeakers = 0;
        QTest::newRow("XiaoAi configured without speakers") << noSpeakers << sections(false, false, false, false);

        CastSheetInputs unconfiguredSpeakers = none;
        unconfiguredSpeakers.xiaoAiSpeakers = 2;
        QTest::newRow("speakers of an unconfigured bridge") << unconfiguredSpeakers << sections(false, false, false, false);

        CastSheetInputs xiaoAiActive = none;
        XiaoAiPlaybackStatus active;
        // Active playback overrides both conditions: the proxy is still off and no speaker count
        // is set, yet the section shows.
        active.isActive = true;
        xiaoAiActive.xiaoAiStatus = active;
        QTest::newRow("XiaoAi playing") << xiaoAiActive << sections(false, false, true, false);
    }
    void sectionVisibility() {
        QFETCH(CastSheetInputs, inputs);
        QFETCH(CastSheetSections, shown);
        // The function is static and works from the inputs alone, so no row needs a model, a
        // container or a server. Fields are compared one by one so that a failure names the
        // section.
        const CastSheetSections s = CastSheetModel::sectionsFor(inputs);
        QCOMPARE(s.remote, shown.remote);
        QCOMPARE(s.localOutput, shown.localOutput);
        QCOMPARE(s.xiaoAi, shown.xiaoAi);
        QCOMPARE(s.airPlay, shown.airPlay);
        QCOMPARE(s.noPluginsCard, shown.noPluginsCard);
        QCOMPARE(s.pluginLink, shown.pluginLink);
    }

    // Follows one sheet from an empty start through a cast that works to one that fails, using
    // real requests to the fake server.
    void aTrackSentToAReceiverSaysWhereItWent() {
        SignInWorld world;
        QVERIFY(world.listening());
        FakeAirPlayProxy proxy(*world.server);
        proxy.addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        DlnaClientOptions dlna;
        // Group, port and bind address all point at the loopback socket above, and a listen time
        // of 100 ms ends the search soon. The override is put in before the model is made, so that
        // its start() does not search the real network.
        dlna.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.port = _silentSsdp.localPort();
        dlna.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.listenTime = std::chrono::milliseconds(100);
        world.container().overrideWithValue(dlnaClientProvider, std::make_shared<DlnaClient>(dlna));
        world.accounts->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret")});
        world.configure(world.serverUrl());
        world.signIn(QStringLiteral("alice"), QStringLiteral("secret"));

        CastSheetModel model;
        // Nothing has been discovered before start(), so the plain heading and the card for
        // missing plugins are the expected first state.
        QCOMPARE(model.headerText(), QStringLiteral("选择要投送的设备"));
        QVERIFY(model.showsNoPluginsCard());
        model.start();
        QTRY_COMPARE(model.airPlayTargets().size(), 1);
        QVERIFY(model.showsAirPlay() && model.showsPluginLink() && !model.showsNoPluginsCard());
        // The search must also end when no renderer answers, or the sheet would show itself as
        // discovering for good.
        QTRY_VERIFY(!model.discovering());

        Track track(QStringLiteral("trk-1"), QStringLiteral("First"));
        model.setTrack(track);
        QCOMPARE(model.headerText(), QStringLiteral("当前曲目: First"));
        // The spy is created after setTrack, so its count covers the casts alone: one notice for
        // the success, a second for the failure.
        QSignalSpy notices(&model, &CastSheetModel::noticeChanged);
        model.castTo(QStringLiteral("airplay:kitchen"));
        QTRY_COMPARE(notices.count(), 1);
        QCOMPARE(model.notice(), QStringLiteral("已投送《First》到 Kitchen"));
        QVERIFY(model.showsRemote());
        QVERIFY(model.airPlayTargets().first().toMap().value(QStringLiteral("active")).toBool());

        // The receiver stays listed but its play command now answers 503. The error text of the
        // JSON body has to come through in the notice, behind the sheet's own prefix.
        proxy.state().commandFailures.insert(QStringLiteral("play"), test::HttpResponse::json(QJsonObject{{"error", "离线"}}, 503));
        model.castTo(QStringLiteral("airplay:kitchen"));
        QTRY_COMPARE(notices.count(), 2);
        QCOMPARE(model.notice(), QStringLiteral("投送失败: 离线"));
        // The controller is disposed by hand while the world, its server and the model still
        // exist.
        world.container().read(castControllerProvider)->dispose();
    }
};

MORAVINE_TEST_MAIN(CastSheetModelTest)

#include "tst_cast_sheet_model.moc"
