// Transcoding and audio-effect settings as stored in a real preference file:
// defaults, the checks on every key, the bit-rate form, save order and its
// refusal, the equaliser gains and the equality of effect settings.

#include "core/storage/preference_store.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/data/playback_settings_storage.h"
#include "features/preferences/domain/preference_argument_error.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
namespace keys = moravine::playback_settings_keys;

namespace {

// Writes one value of any store type under a key.
void put(PreferenceStore &store, QLatin1StringView key, const QVariant &value) {
    // Chooses the store's overload by the type held in the variant, not by the key. That lets a
    // row store a value of the wrong type, such as the integer 192 under the bit-rate key. Types
    // without a case of their own are written as text.
    switch (value.metaType().id()) {
    case QMetaType::Bool: store.set(QString(key), value.toBool()); break;
    case QMetaType::Int: store.set(QString(key), value.toInt()); break;
    case QMetaType::Double: store.set(QString(key), value.toDouble()); break;
    case QMetaType::QStringList: store.set(QString(key), value.toStringList()); break;
    default: store.set(QString(key), value.toString()); break;
    }
}

}  // namespace

// Each test writes raw values into a fresh store or saves through a controller, then checks what
// the read functions, the controller and the store return. Tests share no stored values, so their
// order does not matter.
class TestPlaybackSettings : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // The only owner of the store. Controllers receive a shared_ptr with a deleter that does
    // nothing, so they must be gone before init() replaces the store; as locals of a test they
    // are.
    std::unique_ptr<PreferenceStore> _store;
    int _serial = 0;

private slots:
    // QtTest calls this before each test function and each data row. The rising number gives every
    // run its own file, prefs-1.json, then prefs-2.json, so nothing stored by an earlier row is
    // read back.
    void init() { _store = std::make_unique<PreferenceStore>(_dir.filePath(QStringLiteral("prefs-%1.json").arg(++_serial))); }

    void defaultsWhenNothingIsStored() {
        const PlaybackTranscodingSettings t = readPlaybackTranscodingSettings(*_store);
        // This comparison alone would still pass if the reader and the default constructor changed
        // together; the literal values after it pin the defaults themselves.
        QCOMPARE(t, PlaybackTranscodingSettings());
        QCOMPARE(t.bitrate, QStringLiteral("192k"));
        QCOMPARE(t.format, PlaybackTranscodingFormat::mp3);
        QCOMPARE(t.strmStrategy, StrmPlaybackStrategy::redirect);
        const AudioEffectsSettings e = readAudioEffectsSettings(*_store);
        QCOMPARE(e.replayGain, ReplayGainMode::off);
        QVERIFY(e.customGains.isEmpty());
        QCOMPARE(e.crossfadeSeconds, 0);
    }

    // Each row stores a single key and names the one field to look at. Expected values are text,
    // so that strings, enums and booleans fit one column.
    void storedTranscodingValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        QTest::newRow("bitrate 192K with a leading blank, normalised")
            << QString(keys::bitrate) << QVariant(QStringLiteral(" 192K")) << "bitrate" << "192k";
        QTest::newRow("bitrate 320k") << QString(keys::bitrate) << QVariant(QStringLiteral("320k")) << "bitrate" << "320k";
        QTest::newRow("bitrate 32k lower bound") << QString(keys::bitrate) << QVariant(QStringLiteral("32k")) << "bitrate" << "32k";
        // A rate outside 32k to 512k is replaced by the default, not moved to the nearest bound:
        // 16k becomes 192k, not 32k, and 513k becomes 192k, not 512k.
        QTest::newRow("bitrate 16k") << QString(keys::bitrate) << QVariant(QStringLiteral("16k")) << "bitrate" << "192k";
        QTest::newRow("bitrate 1000k") << QString(keys::bitrate) << QVariant(QStringLiteral("1000k")) << "bitrate" << "192k";
        QTest::newRow("bitrate 513k") << QString(keys::bitrate) << QVariant(QStringLiteral("513k")) << "bitrate" << "192k";
        QTest::newRow("bare 192") << QString(keys::bitrate) << QVariant(QStringLiteral("192")) << "bitrate" << "192k";
        QTest::newRow("bitrate of another type") << QString(keys::bitrate) << QVariant(192) << "bitrate" << "192k";
        // Format names are matched with their exact case, unlike the k of a bit rate: "OPUS" falls
        // back to mp3 while "opus" is accepted. The strategy names below follow the same rule, so
        // "Transcode" reads as direct.
        QTest::newRow("format OPUS") << QString(keys::format) << QVariant(QStringLiteral("OPUS")) << "format" << "mp3";
        QTest::newRow("format opus") << QString(keys::format) << QVariant(QStringLiteral("opus")) << "format" << "opus";
        QTest::newRow("format wav") << QString(keys::format) << QVariant(QStringLiteral("wav")) << "format" << "wav";
        QTest::newRow("lan transcode") << QString(keys::lanStrategy) << QVariant(QStringLiteral("transcode")) << "lan" << "transcode";
        QTest::newRow("lan Transcode") << QString(keys::lanStrategy) << QVariant(QStringLiteral("Transcode")) << "lan" << "direct";
        QTest::newRow("wan transcode") << QString(keys::wanStrategy) << QVariant(QStringLiteral("transcode")) << "wan" << "transcode";
        QTest::newRow("strm proxy") << QString(keys::strmStrategy) << QVariant(QStringLiteral("proxy")) << "strm" << "proxy";
        QTest::newRow("strm bogus") << QString(keys::strmStrategy) << QVariant(QStringLiteral("bogus")) << "strm" << "redirect";
        QTest::newRow("enabled true") << QString(keys::enabled) << QVariant(true) << "enabled" << "true";
        // Text is not converted to a boolean: the string "true" under this key leaves the setting
        // at false.
        QTest::newRow("enabled as text") << QString(keys::enabled) << QVariant(QStringLiteral("true")) << "enabled" << "false";
        QTest::newRow("force direct") << QString(keys::forceDirect) << QVariant(true) << "forceDirect" << "true";
    }

    void storedTranscodingValues() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The view does not own its characters. The temporary from toLatin1() lives until this
        // call ends, which is long enough because put() builds a QString from the key; a view kept
        // in a variable would dangle.
        put(*_store, QLatin1StringView(key.toLatin1()), stored);
        const PlaybackTranscodingSettings t = readPlaybackTranscodingSettings(*_store);
        const QHash<QString, QString> fields{
            {"bitrate", t.bitrate},
            {"format", playbackTranscodingFormatName(t.format)},
            {"lan", playbackStrategyName(t.lanStrategy)},
            {"wan", playbackStrategyName(t.wanStrategy)},
            {"strm", strmPlaybackStrategyName(t.strmStrategy)},
            {"enabled", t.enabled ? "true" : "false"},
            {"forceDirect", t.forceDirect ? "true" : "false"},
        };
        // An unknown field name gives an empty string, which matches no expected value, so a
        // misspelt row fails instead of passing unnoticed.
        QCOMPARE(fields.value(field), expected);
    }

    void saveWritesTheSevenKeysAndPublishes() {
        // The empty deleter lends the store to the controller without giving up ownership; a
        // normal shared_ptr would delete it a second time.
        PlaybackTranscodingController controller(std::shared_ptr<PreferenceStore>(_store.get(), [](auto *) {}));
        QSignalSpy changed(&controller, &PlaybackTranscodingController::changed);
        PlaybackTranscodingSettings settings;
        settings.enabled = true;
        settings.format = PlaybackTranscodingFormat::opus;
        // The capital K shows where normalising happens: the store keeps "512K" as given, while
        // the published settings carry "512k".
        settings.bitrate = QStringLiteral("512K");
        settings.lanStrategy = PlaybackStrategy::transcode;
        settings.strmStrategy = StrmPlaybackStrategy::proxy;
        settings.forceDirect = true;
        awaitTask(controller.save(settings));

        // One signal for the whole save, although seven keys are written.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.settings()->bitrate, QStringLiteral("512k"));
        QCOMPARE(_store->getString(QString(keys::bitrate)), std::optional<QString>(QStringLiteral("512K")));
        QCOMPARE(_store->getString(QString(keys::format)), std::optional<QString>(QStringLiteral("opus")));
        QCOMPARE(_store->getString(QString(keys::lanStrategy)), std::optional<QString>(QStringLiteral("transcode")));
        // The WAN strategy was left at its default above, and is written all the same.
        QCOMPARE(_store->getString(QString(keys::wanStrategy)), std::optional<QString>(QStringLiteral("direct")));
        QCOMPARE(_store->getString(QString(keys::strmStrategy)), std::optional<QString>(QStringLiteral("proxy")));
        QCOMPARE(_store->getBool(QString(keys::enabled)), std::optional<bool>(true));
        QCOMPARE(_store->getBool(QString(keys::forceDirect)), std::optional<bool>(true));
        // A fresh read agrees with what was published.
        QCOMPARE(readPlaybackTranscodingSettings(*_store), *controller.settings());

        // With 512k before and 32k now, both ends of the allowed range are shown to be accepted.
        settings.bitrate = QStringLiteral("32k");
        awaitTask(controller.save(settings));
        QCOMPARE(controller.settings()->bitrate, QStringLiteral("32k"));
    }

    // The bit rate is one step above the upper bound. Reading replaces such a value by the
    // default, but saving throws, and the error names the setting and its range.
    void saveRefusesABadBitrateAndWritesNothing() {
        PlaybackTranscodingController controller(std::shared_ptr<PreferenceStore>(_store.get(), [](auto *) {}));
        QSignalSpy changed(&controller, &PlaybackTranscodingController::changed);
        PlaybackTranscodingSettings settings;
        settings.enabled = true;
        settings.bitrate = QStringLiteral("513k");
        try {
            // The task's exception comes out of awaitTask(), so the next line is reached only if
            // the save went through.
            awaitTask(controller.save(settings));
            QFAIL("save accepted 513k");
        } catch (const PreferenceArgumentError &error) {
            QCOMPARE(error.name(), QStringLiteral("bitrate"));
            QCOMPARE(error.message(), QStringLiteral("must be 32k–512k"));
        }
        QCOMPARE(changed.count(), 0);
        // The valid enabled value must not be stored either: a refused save leaves no key behind,
        // sends no signal and keeps the controller's earlier settings.
        QVERIFY(_store->keys().isEmpty());
        QCOMPARE(controller.settings()->enabled, false);
    }

    // Entries have the form band:gain. "62:3.5" is kept, "125:0" is dropped as a zero gain,
    // "250:-20" is limited to -12 and "16000:12.5" to 12. "abc:2", "500" and "1000:1:2" do not fit
    // the form and are skipped one by one, without losing the rest. "62:x" is skipped too and
    // leaves the earlier gain for 62 in place.
    void equaliserGainsAreCheckedAndClamped() {
        _store->set(QString(keys::customGains),
                    QStringList{"62:3.5", "125:0", "250:-20", "abc:2", "500", "1000:1:2", "62:x", "16000:12.5"});
        const AudioEffectsSettings e = readAudioEffectsSettings(*_store);
        QMap<int, double> expected{{62, 3.5}, {250, -12.0}, {16000, 12.0}};
        QCOMPARE(e.customGains, expected);
    }

    void storedEffectValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Not every number of seconds is accepted: a stored 5 reads as 0, the default, while 9 is
        // kept.
        QTest::newRow("crossfade 5") << QString(keys::crossfadeSeconds) << QVariant(5) << "crossfade" << "0";
        QTest::newRow("crossfade 9") << QString(keys::crossfadeSeconds) << QVariant(9) << "crossfade" << "9";
        // The bass boost is limited to 0 to 12 instead of being reset: 20 becomes 12, -3 becomes
        // 0, and 4.5 inside the range stays.
        QTest::newRow("bass boost 20") << QString(keys::bassBoostDb) << QVariant(20.0) << "bass" << "12";
        QTest::newRow("bass boost -3") << QString(keys::bassBoostDb) << QVariant(-3.0) << "bass" << "0";
        QTest::newRow("bass boost 4.5") << QString(keys::bassBoostDb) << QVariant(4.5) << "bass" << "4.5";
        QTest::newRow("replay gain album") << QString(keys::replayGain) << QVariant(QStringLiteral("album")) << "replayGain" << "album";
        QTest::newRow("replay gain Track") << QString(keys::replayGain) << QVariant(QStringLiteral("Track")) << "replayGain" << "off";
        QTest::newRow("gapless") << QString(keys::gapless) << QVariant(true) << "gapless" << "true";
        QTest::newRow("normalize") << QString(keys::normalize) << QVariant(true) << "normalize" << "true";
    }

    void storedEffectValues() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        put(*_store, QLatin1StringView(key.toLatin1()), stored);
        // The controller reads the store while it is constructed, so the value has to be put there
        // first; the settings are available directly afterwards.
        AudioEffectsController controller(std::shared_ptr<PreferenceStore>(_store.get(), [](auto *) {}));
        QVERIFY(controller.settings());
        const AudioEffectsSettings e = *controller.settings();
        // QString::number() drops trailing zeros, so a boost of 12.0 compares as "12" and 4.5 as
        // "4.5".
        const QHash<QString, QString> fields{
            {"crossfade", QString::number(e.crossfadeSeconds)},
            {"bass", QString::number(e.bassBoostDb)},
            {"replayGain", replayGainModeName(e.replayGain)},
            {"gapless", e.gapless ? "true" : "false"},
            {"normalize", e.normalize ? "true" : "false"},
        };
        QCOMPARE(fields.value(field), expected);
    }

    void effectEqualityLooksAtTheTenBandsOnly() {
        AudioEffectsSettings a;
        AudioEffectsSettings b;
        b.customGains.insert(100, 5.0);  // not a band of the equaliser
        QVERIFY(a == b);
        // Equal settings must have equal hashes, or a hash container would treat them as different
        // keys. The unequal cases below compare no hashes, since different values may share one.
        QCOMPARE(qHash(a), qHash(b));
        b.customGains.insert(62, 0.0);  // a zero gain counts as missing
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // Replaces the zero gain of band 62, so a real band now differs and equality must end.
        b.customGains.insert(62, 1.0);
        QVERIFY(!(a == b));
        // Copying a clears the gains again, which leaves gapless as the only difference.
        b = a;
        b.gapless = true;
        QVERIFY(!(a == b));
    }

    // A null store does not stop construction. The failure is kept in loadError(), settings()
    // stays empty, and settingsOrDefaults() still gives callers usable values.
    void controllersFailTheirLoadWithoutAStore() {
        PlaybackTranscodingController transcoding(nullptr);
        QVERIFY(!transcoding.settings());
        QVERIFY(transcoding.loadError());
        QCOMPARE(transcoding.settingsOrDefaults(), PlaybackTranscodingSettings());
        AudioEffectsController effects(nullptr);
        QVERIFY(effects.loadError());
        QVERIFY(effects.settingsOrDefaults() == AudioEffectsSettings());
    }
};

MORAVINE_TEST_CORE_MAIN(TestPlaybackSettings)
#include "tst_playback_settings.moc"
