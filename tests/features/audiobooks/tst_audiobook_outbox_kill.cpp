// A listening event the outbox acknowledged survives a kill: a child
// process appends events to the outbox of a background-written store and
// says so after each one is acknowledged; it is killed (SIGKILL) at a random
// moment, and the store read afresh holds every acknowledged event, in
// order, and no torn file. Thirty cycles.

#include "core/storage/preference_store.h"
#include "features/audiobooks/application/audiobook_listening_outbox.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>

#include <signal.h>

using namespace moravine;

namespace {

constexpr auto kChildStore = "MORAVINE_OUTBOX_CHILD_STORE";
const AudiobookOutboxOwner kOwner{"scope-1", "u-alice"};

QCoro::Task<void> appendForever(std::shared_ptr<AudiobookListeningOutbox> outbox) {
    for (qint64 n = 1;; ++n) {
        const auto event = AudiobookListeningEvent::make(QStringLiteral("ab-kill"), QStringLiteral("t1"), 0,
                                                         1000 + n, std::chrono::system_clock::now());
        outbox->append(event);
        auto writing = outbox->written();
        if (!co_await std::move(writing)) continue;
        std::printf("acked %s\n", qPrintable(event.eventId));
        std::fflush(stdout);
    }
}

// The child: appends until it is killed.
int runChild(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    auto store = std::make_shared<PreferenceStore>(qEnvironmentVariable(kChildStore), PreferenceWriteMode::background);
    auto outbox = AudiobookListeningOutbox::create(store, kOwner);
    appendForever(outbox);
    return app.exec();
}

QStringList ackedIds(const QByteArray &output) {
    QStringList ids;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("acked ")) ids << QString::fromUtf8(line.mid(6)).trimmed();
    return ids;
}

}  // namespace

class AudiobookOutboxKillTest : public QObject {
    Q_OBJECT

private slots:
    void acknowledgedEventsSurviveKills() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/outboxes.json"));
        QStringList acked;
        for (int cycle = 0; cycle < 30; ++cycle) {
            QProcess child;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildStore), path);
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted(20000));
            // Killed after a few acknowledgements, at a random moment of the next append.
            const int wanted = 1 + int(QRandomGenerator::global()->bounded(4));
            QByteArray output;
            while (ackedIds(output).size() < wanted) {
                QVERIFY2(child.waitForReadyRead(20000), qPrintable(QString::fromUtf8(child.readAllStandardError())));
                output += child.readAllStandardOutput();
            }
            QTest::qWait(int(QRandomGenerator::global()->bounded(3)));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(20000));
            output += child.readAllStandardOutput();
            acked += ackedIds(output);

            const auto stored = AudiobookListeningOutbox::create(std::make_shared<PreferenceStore>(path), kOwner)->entries();
            QStringList storedIds;
            for (const auto &event : stored) storedIds << event.eventId;
            for (const QString &id : std::as_const(acked))
                QVERIFY2(storedIds.contains(id), qPrintable(QStringLiteral("cycle %1 lost %2").arg(cycle).arg(id)));
            // Kept in the order they were added.
            QStringList order = storedIds;
            order.removeIf([&acked](const QString &id) { return !acked.contains(id); });
            QCOMPARE(order, acked);
        }
    }
};

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet(kChildStore)) return runChild(argc, argv);
    moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    AudiobookOutboxKillTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_audiobook_outbox_kill.moc"
