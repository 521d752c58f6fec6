// Cast targets: how AirPlay records are read, the model labels and
// subtitles shown on the tiles, and which targets count as the same.

#include "features/casting/domain/cast_device.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

using namespace moravine;

namespace {

// Text that fails to parse gives an empty object rather than an error, so a typo in a row's JSON
// shows up as a record with no fields and a wrong label or subtitle.
QJsonObject record(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Sets no model name or manufacturer, so a case that needs them must add them. The host is filled
// in, and dlnaSubtitle() overwrites it even with an empty one.
DlnaDevice renderer(const QString &udn) {
    DlnaDevice device;
    device.udn = udn;
    device.friendlyName = QStringLiteral("Living room");
    device.avTransportControlUrl = QStringLiteral("http://10.0.0.5:49152/AVTransport/control");
    device.host = QStringLiteral("10.0.0.5");
    return device;
}

}  // namespace

// Qt Test runs initTestCase() once before the other slots, which is what lets the expected labels
// be written in Chinese. Each slot ending in _data fills the table for the slot of the same name
// without that ending, which then runs once per row, so the two names must change together.
class CastDeviceTest : public QObject {
    Q_OBJECT
private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void airPlayModelLabel_data() {
        // Column names and types must match the QFETCH lines in airPlayModelLabel(), or the fetch
        // fails at run time. Plain string literals may fill the QString column because Qt Test
        // converts them.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        // This model also starts with AudioAccessory, like the 7,1 row below that expects plain
        // "HomePod". Testing the prefix before the exact names would lose the "mini".
        QTest::newRow("exact mini before prefix") << QByteArray(R"({"model":"AudioAccessory5,1"})") << "HomePod mini";
        QTest::newRow("exact first generation") << QByteArray(R"({"model":"AudioAccessory1,1"})") << "HomePod";
        QTest::newRow("exact second generation")
            << QByteArray(R"({"model":"AudioAccessory6,1"})") << QStringLiteral("HomePod (第二代)");
        QTest::newRow("other AudioAccessory") << QByteArray(R"({"model":"AudioAccessory7,1"})") << "HomePod";
        QTest::newRow("exact Apple TV 4K") << QByteArray(R"({"model":"AppleTV6,2"})") << "Apple TV 4K";
        QTest::newRow("other Apple TV") << QByteArray(R"({"model":"AppleTV5,3"})") << "Apple TV";
        QTest::newRow("AirPort Express") << QByteArray(R"({"model":"AirPort10,115"})") << "AirPort Express";
        QTest::newRow("unknown model trimmed") << QByteArray(R"({"model":"  Sonos One  "})") << "Sonos One";
        // A model of one space is empty once trimmed, so the label falls back to the protocol. The
        // capitals in "AirPlay2" prove that the comparison ignores case.
        QTest::newRow("blank, AirPlay 2 in any case")
            << QByteArray(R"({"model":" ","protocol":"AirPlay2"})") << QStringLiteral("AirPlay 2 音箱");
        QTest::newRow("blank, no protocol") << QByteArray(R"({"model":" "})") << QStringLiteral("AirPlay 音箱");
        // Here the model key is absent rather than blank, and the result has to be the same
        // generic label.
        QTest::newRow("missing, plain airplay")
            << QByteArray(R"({"protocol":"airplay"})") << QStringLiteral("AirPlay 音箱");
    }
    void airPlayModelLabel() {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(AirPlayDevice::fromJson(record(json)).modelLabel(), label);
    }

    void airPlaySubtitle_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("address and port")
            << QByteArray(R"({"model":"AppleTV6,2","address":"192.168.1.20","port":7000})")
            << QStringLiteral("Apple TV 4K · 192.168.1.20:7000");
        QTest::newRow("port as text") << QByteArray(R"({"model":"X","address":"10.0.0.2","port":"7000"})")
                                      << QStringLiteral("X · 10.0.0.2:7000");
        // The fraction is cut off, not rounded: 7000.9 must show as 7000, where rounding would
        // show 7001.
        QTest::newRow("port with a fraction") << QByteArray(R"({"model":"X","address":"10.0.0.2","port":7000.9})")
                                              << QStringLiteral("X · 10.0.0.2:7000");
        // Zero counts as no port, so the address stands without a ":0" behind it.
        QTest::newRow("port 0") << QByteArray(R"({"model":"X","address":"10.0.0.2","port":0})")
                                << QStringLiteral("X · 10.0.0.2");
        QTest::newRow("no port") << QByteArray(R"({"model":"X","address":"10.0.0.2"})") << QStringLiteral("X · 10.0.0.2");
        QTest::newRow("port text not a number")
            << QByteArray(R"({"model":"X","address":"10.0.0.2","port":"seven"})") << QStringLiteral("X · 10.0.0.2");
        // A port means nothing without an address, so 7000 is dropped too and no separator trails
        // the model.
        QTest::newRow("empty address") << QByteArray(R"({"model":"X","address":"","port":7000})") << QStringLiteral("X");
        QTest::newRow("no address") << QByteArray(R"({"model":"X","port":7000})") << QStringLiteral("X");
    }
    void airPlaySubtitle() {
        QFETCH(QByteArray, json);
        QFETCH(QString, subtitle);
        QCOMPARE(AirPlayDevice::fromJson(record(json)).subtitle(), subtitle);
    }

    void airPlayRecordReading() {
        const AirPlayDevice device = AirPlayDevice::fromJson(
            record(R"({"id":42,"name":"Kitchen","is_busy":"true","features":7,"requires_password":true})"));
        // The id arrives as the JSON number 42 and must come out as text.
        QCOMPARE(device.id, QStringLiteral("42"));
        QCOMPARE(device.name, QStringLiteral("Kitchen"));
        QVERIFY(!device.isBusy);  // only the JSON boolean counts
        // A missing model stays unset instead of becoming an empty string.
        QVERIFY(!device.model);
        QVERIFY(AirPlayDevice::fromJson(record(R"({"is_busy":true})")).isBusy);
        // An empty record still yields a device: id and name are empty strings and the port is
        // unset.
        const AirPlayDevice empty = AirPlayDevice::fromJson(QJsonObject());
        QCOMPARE(empty.id, QString());
        QCOMPARE(empty.name, QString());
        QVERIFY(!empty.port);
    }

    void dlnaSubtitle_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("all three") << "Bravia" << "Sony" << "10.0.0.5" << QStringLiteral("Bravia · Sony · 10.0.0.5");
        QTest::newRow("host only") << "" << "" << "10.0.0.5" << QStringLiteral("10.0.0.5");
        // The generic text appears only when model, manufacturer and host are all empty; the host
        // alone is enough to replace it, as the row above shows.
        QTest::newRow("nothing known") << "" << "" << "" << QStringLiteral("DLNA 投屏设备");
        QTest::newRow("manufacturer only") << "" << "Sony" << "" << QStringLiteral("Sony");
    }
    void dlnaSubtitle() {
        QFETCH(QString, model);
        QFETCH(QString, manufacturer);
        QFETCH(QString, host);
        QFETCH(QString, subtitle);
        DlnaDevice device = renderer(QStringLiteral("uuid:1"));
        // An empty model column leaves the field untouched, while the manufacturer below is
        // assigned even when empty. The rows thus cover both an absent and an empty element.
        if (!model.isEmpty()) device.modelName = model;
        // An element that was present but empty counts as absent.
        device.manufacturer = manufacturer;
        device.host = host;
        const CastDevice cast = CastDevice::fromDlna(device);
        QCOMPARE(cast.subtitle, subtitle);
        QCOMPARE(cast.kind, CastDeviceKind::dlna);
        QCOMPARE(cast.id, QStringLiteral("uuid:1"));
        QCOMPARE(cast.name, QStringLiteral("Living room"));
        QVERIFY(!cast.isBusy);
        // The target carries the record it was built from and leaves the other kind's unset.
        QVERIFY(cast.dlnaDevice && !cast.airPlayDevice);
    }

    void equalityAndHash() {
        // Two separately read records of the same receiver are one target.
        const CastDevice a = CastDevice::fromAirPlay(AirPlayDevice::fromJson(record(R"({"id":"ab","name":"One"})")));
        const CastDevice b =
            CastDevice::fromAirPlay(AirPlayDevice::fromJson(record(R"({"id":"ab","name":"Renamed","is_busy":true})")));
        // The name and busy flag differ while the id matches, so neither may take part in the
        // comparison.
        QVERIFY(a == b);
        // Equal targets must hash alike, or a QSet could keep both.
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(a.compositeId(), QStringLiteral("airplay:ab"));
        QVERIFY(b.isBusy);

        // A renderer and a receiver with the same id are different targets.
        const CastDevice dlna = CastDevice::fromDlna(renderer(QStringLiteral("ab")));
        QCOMPARE(dlna.compositeId(), QStringLiteral("dlna:ab"));
        QVERIFY(!(dlna == a));
        // a and b collapse into one entry and dlna stays apart, since "airplay:ab" and "dlna:ab"
        // differ: three inserted, two kept.
        QCOMPARE(QSet<CastDevice>({a, b, dlna}).size(), 2);

        // Renderers are the same renderer by UDN, whatever else was read.
        DlnaDevice first = renderer(QStringLiteral("uuid:x"));
        DlnaDevice second = renderer(QStringLiteral("uuid:x"));
        second.friendlyName = QStringLiteral("Other name");
        second.host = QStringLiteral("10.0.0.9");
        QVERIFY(first == second);
        QCOMPARE(qHash(first), qHash(second));
        // The other fields are identical here, so the UDN alone has to tell the two apart.
        QVERIFY(!(first == renderer(QStringLiteral("uuid:y"))));
    }
};

// The .moc include after this line is needed because a Q_OBJECT class is declared in a .cpp file.
MORAVINE_TEST_CORE_MAIN(CastDeviceTest)
#include "tst_cast_device.moc"
