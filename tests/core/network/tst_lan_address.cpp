// Choosing the LAN IPv4 address for the QR call-back from a list of
// interfaces handed in by the test (the machine's own interfaces are never
// looked at).

#include "core/network/lan_address.h"
#include "l10n/app_localizations.h"
#include "core/providers/provider_container.h"

#include "support/await_task.h"
#include "support/test_env.h"

using namespace moravine;
using moravine::test::awaitTask;

namespace {

using Candidates = QList<LanAddressCandidate>;

class ListedInterfaces : public NetworkInterfaceSource {
public:
    explicit ListedInterfaces(Candidates list) : _list(std::move(list)) {}
    Candidates ipv4Addresses() const override { return _list; }

private:
    Candidates _list;
};

}  // namespace

class TestLanAddress : public QObject {
    Q_OBJECT

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void pick_data() {
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QString>("text");  // null: no pick
        QTest::newRow("physical before tunnel")
            << Candidates{{"utun3", "10.8.0.2"}, {"en0", "192.168.1.20"}} << "192.168.1.20（en0）";
        QTest::newRow("bridge is physical, 192.168 before 10")
            << Candidates{{"en0", "10.0.0.5"}, {"bridge100", "192.168.64.1"}} << "192.168.64.1（bridge100）";
        QTest::newRow("only docker: virtual fallback")
            << Candidates{{"docker0", "172.17.0.1"}} << "172.17.0.1（docker0，虚拟网卡兜底）";
        QTest::newRow("carrier-grade nat in step 2") << Candidates{{"en0", "100.100.1.1"}} << "100.100.1.1（en0）";
        QTest::newRow("public before virtual private")
            << Candidates{{"tailscale0", "192.168.9.1"}, {"eth0", "203.0.113.7"}} << "203.0.113.7（eth0）";
        QTest::newRow("172 before 10")
            << Candidates{{"eth1", "10.1.1.1"}, {"eth0", "172.20.0.3"}} << "172.20.0.3（eth0）";
        QTest::newRow("same rank by address text")
            << Candidates{{"eth1", "192.168.2.9"}, {"eth0", "192.168.10.1"}} << "192.168.10.1（eth0）";
        QTest::newRow("internal-only adapters last among virtual")
            << Candidates{{"vmnet8", "192.168.5.1"}, {"wg0", "10.9.0.1"}} << "10.9.0.1（wg0，虚拟网卡兜底）";
        QTest::newRow("hyper-v default switch is virtual")
            << Candidates{{"vEthernet (Default Switch)", "192.168.80.1"}, {"Ethernet", "10.0.0.8"}}
            << "10.0.0.8（Ethernet）";
        QTest::newRow("other vethernet is physical")
            << Candidates{{"vEthernet (LAN)", "192.168.1.4"}, {"Ethernet", "10.0.0.8"}}
            << "192.168.1.4（vEthernet (LAN)）";
        QTest::newRow("veth with digit") << Candidates{{"veth0a1", "192.168.7.1"}, {"eth0", "10.0.0.2"}}
                                         << "10.0.0.2（eth0）";
        QTest::newRow("empty name is physical") << Candidates{{"", "10.0.0.2"}, {"tun0", "192.168.3.3"}}
                                                << "10.0.0.2（）";
        QTest::newRow("loopback and link-local unusable")
            << Candidates{{"lo", "127.0.0.1"}, {"en5", "169.254.3.4"}} << QString();
        QTest::newRow("nothing") << Candidates{} << QString();
    }
    void pick() {
        QFETCH(Candidates, candidates);
        QFETCH(QString, text);
        const std::optional<LanAddressPick> pick = pickLanAddress(candidates);
        if (text.isNull()) {
            QVERIFY(!pick);
        } else {
            QVERIFY(pick);
            QCOMPARE(pick->toString(), text);
        }
    }

    void findThroughTheProvider() {
        ProviderScope scope;
        scope.container().overrideWithValue<NetworkInterfaceSource>(
            networkInterfaceSourceProvider,
            std::make_shared<ListedInterfaces>(Candidates{{"lo", "127.0.0.1"}, {"en0", "192.168.1.20"}}));
        const auto source = ProviderContainer::instance().read(networkInterfaceSourceProvider);
        const LanAddressPick pick = awaitTask(findLanAddress(*source));
        QCOMPARE(pick, (LanAddressPick{"192.168.1.20", "en0", false}));
    }

    void failureMessage_data() {
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QString>("detail");
        QTest::newRow("only loopback and link-local")
            << Candidates{{"lo", "127.0.0.1"}, {"en0", "169.254.1.1"}} << "没有检测到任何 IPv4 网卡";
        QTest::newRow("no interfaces") << Candidates{} << "没有检测到任何 IPv4 网卡";
    }
    void failureMessage() {
        QFETCH(Candidates, candidates);
        QFETCH(QString, detail);
        const ListedInterfaces source(candidates);
        try {
            awaitTask(findLanAddress(source));
            QFAIL("no error");
        } catch (const LanAddressError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("没有可用的局域网 IPv4 地址，无法生成二维码回调地址（") + detail +
                         QStringLiteral("）。请先把这台设备接入与手机同一个 Wi-Fi / 网线，或改用账号密码登录。"));
        }
    }

    void candidateText() {
        QCOMPARE((LanAddressCandidate{"en0", "192.168.1.2"}).toString(), QStringLiteral("en0=192.168.1.2"));
    }
};

MORAVINE_TEST_CORE_MAIN(TestLanAddress)
#include "tst_lan_address.moc"
