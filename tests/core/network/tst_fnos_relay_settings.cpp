// The fnOS relay settings file read at start-up: the relay domains and the
// connect signing keys it sets, the defaults for what it leaves out, and
// values it gets wrong, which are left out with a warning.

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/network/fnos_relay_settings.h"

#include "support/test_env.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;

// Most tests here write a small JSON file and check what readFnosRelaySettings returns, which
// leaves the settings in effect alone. Only the last one goes through loadFnosRelaySettings, which
// applies them.
class FnosRelaySettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Every call reuses one path. WriteOnly truncates, so a short row keeps nothing of a longer
    // one, and the file is closed on return, before the caller reads it.
    QString fileWith(const QByteArray &content) {
        const QString path = _dir.filePath(QStringLiteral("fnos-relay.json"));
        QFile file(path);
        // A QVERIFY can't be used in a function that returns a value, so a failed write ends the
        // program instead.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) qFatal("cannot write");
        return path;
    }

private slots:
    // Loading changes settings shared by the whole process, so both groups go back to their
    // defaults after each row.
    void cleanup() {
        resetFnosRelayDomains();
        resetFnosConnectSigningKeys();
        QFile::remove(_dir.filePath(QStringLiteral("fnos-relay.json")));
    }

    void fileLivesBesideThePreferences() {
        QCOMPARE(fnosRelaySettingsFilePath(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/moravine/fnos-relay.json"));
    }

    void readsWhatTheFileSets_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("signPrefix");
        QTest::addColumn<QString>("authKeyTail");
        // Counts the values left out, one for each, so a row shows that a mistake was reported as
        // well as ignored.
        QTest::addColumn<int>("problems");

        // Expected fallbacks come from the default functions, so the rows hold whatever the
        // built-in values are.
        const FnosRelayDomains domains = defaultFnosRelayDomains();
        const FnosConnectSigningKeys keys = defaultFnosConnectSigningKeys();
        // Domains are trimmed and lower-cased: " Relay.One.Test " becomes relay.one.test. Keys
        // keep their capitals, since a changed letter would give another signature.
        QTest::newRow("everything") << QByteArray(R"({"relay_domains": {"primary": " Relay.One.Test ", "secondary": "relay-two.test"},
            "connect_signing": {"sign_prefix": "abcdefgh_ijk", "sign_suffix": "wxyz",
                                "auth_key_head": "H0123456789012345678901234567X", "auth_key_tail": "T012345678901234567890123Z"}})")
                                    << "relay.one.test" << "relay-two.test" << "abcdefgh_ijk"
                                    << "T012345678901234567890123Z" << 0;
        // Each domain falls back by itself, and leaving one out is no problem.
        QTest::newRow("only one domain") << QByteArray(R"({"relay_domains": {"secondary": "relay-two.test"}})")
                                         << domains.primary << "relay-two.test" << keys.signPrefix << keys.authKeyTail
                                         << 0;
        QTest::newRow("empty object") << QByteArray("{}") << domains.primary << domains.secondary << keys.signPrefix
                                      << keys.authKeyTail << 0;
        // Two separate problems: the slash, question mark and equals sign can't be part of a host
        // name, and 7 isn't text.
        QTest::newRow("domain that is no host name")
            << QByteArray(R"({"relay_domains": {"primary": "evil.example/?x=", "secondary": 7}})") << domains.primary
            << domains.secondary << keys.signPrefix << keys.authKeyTail << 2;
        // A key must have content and no blank inside it; each bad one gives way to its default.
        QTest::newRow("blank or spaced keys")
            << QByteArray(R"({"connect_signing": {"sign_prefix": "  ", "auth_key_tail": "a b"}})") << domains.primary
            << domains.secondary << keys.signPrefix << keys.authKeyTail << 2;
        // A section that isn't an object counts as one problem, whatever it holds, and its domain
        // isn't picked up from the list.
        QTest::newRow("section of the wrong type") << QByteArray(R"({"relay_domains": ["relay.one.test"]})")
                                                   << domains.primary << domains.secondary << keys.signPrefix
                                                   << keys.authKeyTail << 1;
        // When the file can't be parsed, or its top level isn't an object as in the next row,
        // everything falls back together and counts once.
        QTest::newRow("not JSON") << QByteArray("relay_domains = x") << domains.primary << domains.secondary
                                  << keys.signPrefix << keys.authKeyTail << 1;
        QTest::newRow("not an object") << QByteArray(R"(["relay.one.test"])") << domains.primary << domains.secondary
                                       << keys.signPrefix << keys.authKeyTail << 1;
    }
    void readsWhatTheFileSets() {
        QFETCH(QByteArray, content);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, signPrefix);
        QFETCH(QString, authKeyTail);
        QFETCH(int, problems);
        const FnosRelaySettings settings = readFnosRelaySettings(fileWith(content));
        QCOMPARE(settings.domains.primary, primary);
        QCOMPARE(settings.domains.secondary, secondary);
        QCOMPARE(settings.signingKeys.signPrefix, signPrefix);
        QCOMPARE(settings.signingKeys.authKeyTail, authKeyTail);
        QCOMPARE(settings.problems.size(), problems);
    }

    // Having no file is a normal state, not a mistake: the defaults apply and no problem is
    // reported, unlike with a file that can't be parsed.
    void missingFileGivesTheDefaults() {
        const FnosRelaySettings settings = readFnosRelaySettings(_dir.filePath(QStringLiteral("none.json")));
        QCOMPARE(settings.domains, defaultFnosRelayDomains());
        QCOMPARE(settings.signingKeys, defaultFnosConnectSigningKeys());
        QVERIFY(settings.problems.isEmpty());
    }

    void loadingPutsTheSettingsInEffectAndLogsProblems() {
        // Pairs a good value with a bad one in the same section, to show that the good one still
        // takes effect.
        const QString path = fileWith(R"({"relay_domains": {"primary": "relay.one.test", "secondary": "bad domain"},
            "connect_signing": {"sign_suffix": "wxyz"}})");
        loadFnosRelaySettings(path);

        QCOMPARE(fnosRelayDomains().primary, QStringLiteral("relay.one.test"));
        QCOMPARE(fnosRelayDomains().secondary, defaultFnosRelayDomains().secondary);
        // Only the suffix is set in the file, so the prefix checked next has to stay at its
        // default.
        QCOMPARE(fnosConnectSigningKeys().signSuffix, QStringLiteral("wxyz"));
        QCOMPARE(fnosConnectSigningKeys().signPrefix, defaultFnosConnectSigningKeys().signPrefix);
        // The app now recognises and builds relay addresses on that domain.
        QVERIFY(isFnosRelayUrl(QStringLiteral("https://nas01.relay.one.test/app/moravine")));
        // Recognising, parsing and building addresses all follow the loaded domain, so the three
        // checks together catch a function that still uses the old one.
        QCOMPARE(extractFnosId(QStringLiteral("nas01.relay.one.test")), QStringLiteral("nas01"));
        QCOMPARE(fnosRelayUrlForId(QStringLiteral("nas01")), QStringLiteral("https://nas01.relay.one.test/app/moravine"));
        const QString log = DiagLog::exportText();
        QVERIFY2(log.contains(QStringLiteral("fnos_relay_settings_ignored")), qPrintable(log));
        // The warning has to name the field that was left out, so that a user can find the mistake
        // in the file.
        QVERIFY(log.contains(QStringLiteral("secondary")));
    }
};

MORAVINE_TEST_CORE_MAIN(FnosRelaySettingsTest)
#include "tst_fnos_relay_settings.moc"
