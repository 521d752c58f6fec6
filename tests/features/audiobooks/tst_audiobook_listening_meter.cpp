// Listened time of the audiobook player on a hand-driven clock, handed to
// the fake server through the outbox of the account that heard it: what
// counts as listening, the change of account, time heard signed out, and
// the outbox that is sent only while its account is signed in.

#include "features/audiobooks/application/audiobook_listening_meter.h"

#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/manual_player_clock.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;

namespace {

const AudiobookOutboxOwner alice{"scope-1", "u-alice"};
const AudiobookOutboxOwner bob{"scope-1", "u-bob"};
const AudiobookListeningPlace chapterTwo{"ab-1", "ab-1-t2", 1};

}  // namespace

class AudiobookListeningMeterTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<test::FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<test::ManualPlayerClock> _clock;
    std::optional<AudiobookOutboxOwner> _owner;
    std::unique_ptr<AudiobookListeningMeter> _meter;

    // Reports every 250 ms from `fromMs` for `steps` steps of `stepMs`.
    void play(qint64 fromMs, int steps, qint64 stepMs = 250, bool playing = true) {
        for (int i = 0; i < steps; ++i) {
            _clock->advance(250ms);
            _meter->record(fromMs + i * stepMs, fromMs + (i + 1) * stepMs, playing, chapterTwo);
        }
    }

    void flush() {
        auto flushing = _meter->flush(_api);
        awaitTask(std::move(flushing));
    }

    QList<qint64> sentMs() const {
        QList<qint64> out;
        for (const QJsonObject &event : _books->listeningEvents) out << qint64(event.value("listened_ms").toDouble());
        return out;
    }

private slots:
    void init() {
        _server = std::make_unique<test::FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server, std::make_shared<test::FakeAudiobookBackend>());
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        _clock = std::make_shared<test::ManualPlayerClock>();
        _owner = alice;
        const auto store =
            std::make_shared<PreferenceStore>(_dir.filePath("listening-%1-%2.json")
                                                   .arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        _meter = std::make_unique<AudiobookListeningMeter>(AudiobookListeningMeter::Hooks{
            store, [this]() { return _owner; }, _clock, {}});
    }

    void cleanup() {
        _meter.reset();
        _api.reset();
        _server.reset();
    }

    void onlyNaturalPlaybackCounts_data() {
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("counted");
        QTest::newRow("playing along") << qint64(250) << true << qint64(1750);  // the first report starts it
        QTest::newRow("paused") << qint64(250) << false << qint64(0);
        QTest::newRow("standing still") << qint64(0) << true << qint64(0);
        QTest::newRow("jumping ahead") << qint64(12001) << true << qint64(0);
        QTest::newRow("large steps still count clock time") << qint64(12000) << true << qint64(1750);
        QTest::newRow("going back") << qint64(-250) << true << qint64(0);
    }
    void onlyNaturalPlaybackCounts() {
        QFETCH(qint64, stepMs);
        QFETCH(bool, playing);
        QFETCH(qint64, counted);
        play(60000, 8, stepMs, playing);
        QCOMPARE(_meter->pendingMs(), counted);
    }

    void aLongSilenceBetweenReportsCountsTwelveSecondsAtMost() {
        play(0, 2);
        _clock->advance(40s);
        _meter->record(500, 1000, true, chapterTwo);
        QCOMPARE(_meter->pendingMs(), 250 + 12000);
        // A new stretch does not count the wait before it.
        _meter->restartStretch();
        _clock->advance(5s);
        _meter->record(1000, 1250, true, chapterTwo);
        QCOMPARE(_meter->pendingMs(), 250 + 12000);
    }

    void tenSecondsAskForAFlush() {
        bool asked = false;
        for (int i = 0; i < 41 && !asked; ++i) {
            _clock->advance(250ms);
            asked = _meter->record(i * 250, (i + 1) * 250, true, chapterTwo);
        }
        QVERIFY(asked);
        QCOMPARE(_meter->pendingMs(), AudiobookListeningMeter::flushThresholdMs);
    }

    // Time heard under one sign-in is sent for that account; what is heard
    // signed out is dropped and does not hold back what follows.
    void listeningBelongsToTheAccountThatHeardIt() {
        play(0, 9);  // 2 s for alice
        _owner = bob;
        play(2250, 9);  // the change queues alice's 2 s; bob's time starts
        QCOMPARE(_meter->pendingMs(), 2250);
        _owner.reset();
        play(4500, 9);  // bob's time is queued for bob; nobody's time is dropped
        QCOMPARE(_meter->pendingMs(), 0);
        QVERIFY(!_meter->pendingOwner());

        _owner = alice;
        play(6750, 9);
        _meter->queue(chapterTwo);
        flush();
        QCOMPARE(sentMs(), (QList<qint64>{2000, 2250}));  // alice's only
        const QJsonObject event = _books->listeningEvents.first();
        QCOMPARE(event.value("book_id").toString(), QString("ab-1"));
        QCOMPARE(event.value("track_id").toString(), QString("ab-1-t2"));
        QCOMPARE(event.value("chapter_index").toInt(), 1);

        _owner = bob;
        flush();
        QCOMPARE(sentMs(), (QList<qint64>{2000, 2250, 2250}));
    }

    void lessThanASecondOrNoChapterIsNotQueued_data() {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("withPlace");
        QTest::addColumn<qint64>("left");
        QTest::newRow("under a second") << 4 << true << qint64(750);
        QTest::newRow("no chapter") << 9 << false << qint64(2000);
        QTest::newRow("queued") << 9 << true << qint64(0);
    }
    void lessThanASecondOrNoChapterIsNotQueued() {
        QFETCH(int, steps);
        QFETCH(bool, withPlace);
        QFETCH(qint64, left);
        play(0, steps);
        _meter->queue(withPlace ? std::optional(chapterTwo) : std::nullopt);
        QCOMPARE(_meter->pendingMs(), left);
        flush();
        QCOMPARE(int(_books->listeningEvents.size()), left == 0 ? 1 : 0);
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookListeningMeterTest)
#include "tst_audiobook_listening_meter.moc"
