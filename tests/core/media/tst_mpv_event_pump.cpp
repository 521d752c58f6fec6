// The shared libmpv engine and its event pump with the real library (ao=null)
// and WAV files made in a temporary folder: the events of a file in order on
// the GUI thread with their decoded values, a failed file's reason with the
// engine's own (redacted) message, the message forgotten when the next file
// starts, a pump stopped from inside its handler, and a refused option.

#include "core/diagnostics/diag_log.h"
#include "core/media/mpv_engine.h"

#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace moravine;
using moravine::test::generateToneWav;

namespace {

constexpr int kLimit = 20000;
const QString kToken = QStringLiteral("T0KEN-5ecret");

enum : quint64 { durationId = 1, pauseId = 2, eofId = 3, timeId = 4 };

MpvEngine::Options quietAudio() { return {{"ao", "null"}, {"vid", "no"}, {"idle", "yes"}, {"ytdl", "no"}}; }

// What a pump handed over, in order.
struct Seen {
    QList<MpvEvent::Kind> kinds;
    std::optional<double> duration;
    std::optional<double> firstTime;
    QList<bool> pauses;
    std::optional<MpvEvent> endFile;
    QStringList messagesAtFileLoaded;  // the pump's kept message at each fileLoaded
    bool offThread = false;
    int drains = 0;

    bool has(MpvEvent::Kind kind) const { return kinds.contains(kind); }
};

}  // namespace

class MpvEventPumpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        MediaEngine::ensureInitialized();
        try {
            MediaEngine::libmpv();
        } catch (const MediaEngineError &error) {
            QFAIL(error.what());
        }
        QVERIFY(_dir.isValid());
        _tone = _dir.filePath(QStringLiteral("tone.wav"));
        QFile file(_tone);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(generateToneWav(1500));
    }

    void eventsOfAFileArriveDecodedOnTheGuiThread() {
        auto engine = std::make_shared<MpvEngine>(quietAudio(), QStringLiteral("test"));
        engine->observe(durationId, "duration", MPV_FORMAT_DOUBLE);
        engine->observe(pauseId, "pause", MPV_FORMAT_FLAG);
        engine->observe(eofId, "eof-reached", MPV_FORMAT_FLAG);
        engine->observe(timeId, "time-pos", MPV_FORMAT_DOUBLE);
        Seen seen;
        MpvEventPump pump(engine, [&](const MpvEvent &event) { record(seen, event, nullptr); },
                          [&] { ++seen.drains; });

        QCOMPARE(engine->loadFile(QFile::encodeName(_tone), "start=0.500"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.endFile.has_value(), kLimit);
        QVERIFY(!seen.offThread);
        QVERIFY(seen.drains > 0);
        QCOMPARE(int(seen.endFile->endReason), int(MPV_END_FILE_REASON_EOF));
        QVERIFY(seen.duration);
        QVERIFY2(std::abs(*seen.duration - 1.5) < 0.05, qPrintable(QString::number(*seen.duration)));
        QVERIFY(seen.pauses.contains(false));
        // A file's events in the engine's order.
        const auto at = [&](MpvEvent::Kind kind) { return seen.kinds.indexOf(kind); };
        QVERIFY(at(MpvEvent::Kind::startFile) >= 0);
        QVERIFY(at(MpvEvent::Kind::startFile) < at(MpvEvent::Kind::fileLoaded));
        QVERIFY(at(MpvEvent::Kind::fileLoaded) < at(MpvEvent::Kind::playbackRestart));
        QVERIFY(at(MpvEvent::Kind::playbackRestart) < seen.kinds.lastIndexOf(MpvEvent::Kind::endFile));
        // The load's options reached the engine: it began half a second in.
        QVERIFY(seen.firstTime);
        QVERIFY2(*seen.firstTime >= 0.45, qPrintable(QString::number(*seen.firstTime)));
    }

    void aFailedFileCarriesTheEngineMessageUntilTheNextFile() {
        auto engine = std::make_shared<MpvEngine>(quietAudio(), QStringLiteral("test"));
        engine->requestLogMessages("warn");
        Seen seen;
        MpvEventPump *pumpPointer = nullptr;
        MpvEventPump pump(engine, [&](const MpvEvent &event) { record(seen, event, pumpPointer); });
        pumpPointer = &pump;

        const QString missing = _dir.filePath(QStringLiteral("missing.wav?access_token=") + kToken);
        QCOMPARE(engine->loadFile(QFile::encodeName(missing), {}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen.endFile.has_value(), kLimit);
        QCOMPARE(int(seen.endFile->endReason), int(MPV_END_FILE_REASON_ERROR));
        QVERIFY(seen.endFile->endError < 0);
        // The engine's message of that file comes with its error text, without the token.
        QTRY_VERIFY_WITH_TIMEOUT(!pump.lastEngineMessage().isEmpty(), kLimit);
        const QString reason = pump.failureReason(seen.endFile->endError);
        QVERIFY2(reason.startsWith(engine->errorText(seen.endFile->endError) + QStringLiteral(" (")), qPrintable(reason));
        QVERIFY2(reason.endsWith(u')'), qPrintable(reason));
        QVERIFY2(!reason.contains(kToken), qPrintable(reason));
        QCOMPARE(engine->errorText(MPV_ERROR_LOADING_FAILED), QStringLiteral("loading failed"));

        // The next file starts without the old message.
        seen.endFile.reset();
        QCOMPARE(engine->loadFile(QFile::encodeName(_tone), {}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.messagesAtFileLoaded.isEmpty(), kLimit);
        QCOMPARE(seen.messagesAtFileLoaded.last(), QString());
        QCOMPARE(pump.failureReason(MPV_ERROR_LOADING_FAILED), QStringLiteral("loading failed"));
    }

    void aPumpStoppedInItsHandlerHandsOverNothingMore() {
        auto engine = std::make_shared<MpvEngine>(quietAudio(), QStringLiteral("test"));
        const std::weak_ptr<MpvEngine> watched = engine;
        int events = 0;
        int drains = 0;
        int drainsBeforeStop = -1;
        MpvEventPump *pumpPointer = nullptr;
        MpvEventPump pump(
            engine,
            [&](const MpvEvent &) {
                ++events;
                drainsBeforeStop = drains;
                pumpPointer->stop();
            },
            [&] { ++drains; });
        pumpPointer = &pump;
        QCOMPARE(engine->loadFile(QFile::encodeName(_tone), {}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(events, 1, kLimit);
        QVERIFY(!pump.isRunning());
        // The file plays on; none of its later events reaches the handler,
        // and only the drain that stopped finishes (its after-drain step).
        QTest::qWait(1800);
        QCOMPARE(events, 1);
        QCOMPARE(drains, drainsBeforeStop + 1);
        // The pump no longer holds the engine: it ends with its last owner.
        engine.reset();
        QVERIFY(watched.expired());
    }

    void aRefusedOptionIsLoggedAndSkipped() {
        MpvEngine::Options options = quietAudio();
        options.append(std::pair<QByteArray, QByteArray>("no-such-option-at-all", "1"));
        auto engine = std::make_shared<MpvEngine>(options, QStringLiteral("test"), QStringLiteral("probe_"));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("action=probe_option_refused")));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("no-such-option-at-all")));
        QCOMPARE(engine->propertyText("ytdl"), std::optional<QString>(QStringLiteral("no")));
        QCOMPARE(engine->setFlag("pause", true), 0);
        QCOMPARE(engine->propertyText("pause"), std::optional<QString>(QStringLiteral("yes")));
        QVERIFY(engine->setDouble("no-such-property", 1.0) < 0);
    }

private:
    static void record(Seen &seen, const MpvEvent &event, const MpvEventPump *pump) {
        if (QThread::currentThread() != qApp->thread()) seen.offThread = true;
        seen.kinds << event.kind;
        switch (event.kind) {
        case MpvEvent::Kind::propertyChanged:
            if (event.propertyId == durationId && event.number) seen.duration = event.number;
            if (event.propertyId == pauseId && event.flag) seen.pauses << *event.flag;
            if (event.propertyId == timeId && event.number && !seen.firstTime) seen.firstTime = event.number;
            break;
        case MpvEvent::Kind::fileLoaded:
            if (pump) seen.messagesAtFileLoaded << pump->lastEngineMessage();
            break;
        case MpvEvent::Kind::endFile: seen.endFile = event; break;
        default: break;
        }
    }

    QTemporaryDir _dir;
    QString _tone;
};

MORAVINE_TEST_MAIN(MpvEventPumpTest)
#include "tst_mpv_event_pump.moc"
