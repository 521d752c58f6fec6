// An offline edit of the collections is shown only once it would survive a
// kill: a process killed at any step of the edit's write either never showed
// the edit, or leaves it on disk with its outbox entry; and what is on disk
// is whole (the edit and its outbox entry together, or neither).

#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_repository.h"

#include "core/storage/atomic_file.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <unistd.h>

using namespace moravine;
using moravine::test::awaitTask;

Q_DECLARE_METATYPE(moravine::AtomicWriteStep)

namespace {

constexpr auto kChildStep = "MORAVINE_COLLECTIONS_CHILD_STEP";
constexpr auto kChildEdit = "MORAVINE_COLLECTIONS_CHILD_EDIT";
constexpr auto kChildPath = "MORAVINE_COLLECTIONS_CHILD_PATH";
constexpr int kKilledUnshown = 77;
constexpr int kKilledShown = 78;
constexpr int kNotKilled = 3;

AtomicWriteStep g_stopAt = AtomicWriteStep::FolderSynced;
std::atomic<bool> g_shown{false};

const QString kTrack = QStringLiteral("track-offline");
const QString kPlaylist = QStringLiteral("Road trip");

AuthSession ann() {
    AuthSession s;
    s.serverBaseUrl = QStringLiteral("http://127.0.0.1:9");
    s.username = QStringLiteral("ann");
    s.token = QStringLiteral("token-ann");
    return s;
}

bool holdsEdit(const QString &edit, const QStringList &favorites, const QList<Playlist> &playlists) {
    if (edit == QLatin1String("favourite")) return favorites.contains(kTrack);
    return std::any_of(playlists.begin(), playlists.end(), [](const Playlist &p) { return p.name == kPlaylist; });
}

// The child makes one edit while the server cannot be reached and dies at
// the chosen step of the edit's write, as a kill would; the exit status says
// whether the edit had been shown by then. The writer lingers at that step,
// so that a state shown before the write lands is shown by then.
int runChild() {
    g_stopAt = static_cast<AtomicWriteStep>(qEnvironmentVariableIntValue(kChildStep));
    const QString edit = qEnvironmentVariable(kChildEdit);
    auto store = std::make_shared<PreferenceStore>(qEnvironmentVariable(kChildPath), PreferenceWriteMode::background);
    auto repository = std::make_shared<StoredCollectionsRepository>(store);
    auto offline = []() -> std::shared_ptr<CollectionsApi> { throw std::runtime_error("offline"); };
    auto controller = CollectionsController::create(repository, offline, ann());
    awaitTask(controller->started());
    awaitTask(controller->settled());
    if (!store->flush()) return 2;
    QObject::connect(controller.get(), &CollectionsController::stateChanged, controller.get(), [&]() {
        if (holdsEdit(edit, controller->state().favoriteTrackIds, controller->state().playlists)) g_shown = true;
    });
    setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &) {
        if (step != g_stopAt) return;
        QThread::msleep(300);
        ::_exit(g_shown ? kKilledShown : kKilledUnshown);
    });
    if (edit == QLatin1String("favourite"))
        awaitTask(controller->addFavoriteTrack(kTrack));
    else
        awaitTask(controller->createPlaylist(kPlaylist));
    store->flush();
    return kNotKilled;
}

}  // namespace

class TestCollectionsEditCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDuringAnEditsWriteNeverLosesAShownEdit_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<AtomicWriteStep>("step");
        for (const char *edit : {"favourite", "playlist"}) {
            const QString name = QString::fromLatin1(edit);
            QTest::addRow("%s, temporary written", edit) << name << AtomicWriteStep::TemporaryWritten;
            QTest::addRow("%s, temporary synced", edit) << name << AtomicWriteStep::TemporarySynced;
            QTest::addRow("%s, renamed", edit) << name << AtomicWriteStep::Renamed;
            QTest::addRow("%s, folder synced", edit) << name << AtomicWriteStep::FolderSynced;
        }
    }
    void killedDuringAnEditsWriteNeverLosesAShownEdit() {
        QFETCH(QString, edit);
        QFETCH(AtomicWriteStep, step);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state/outbox.json"));

        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStep), QString::number(static_cast<int>(step)));
        env.insert(QString::fromLatin1(kChildEdit), edit);
        env.insert(QString::fromLatin1(kChildPath), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == kKilledShown || child.exitCode() == kKilledUnshown,
                 qPrintable(QString::number(child.exitCode())));
        const bool shown = child.exitCode() == kKilledShown;

        StoredCollectionsRepository repository(std::make_shared<PreferenceStore>(path));
        const CollectionsCache cache = awaitTask(repository.load(CollectionsScope::fromSession(ann())));
        const bool onDisk = holdsEdit(edit, cache.snapshot.favoriteTrackIds, cache.snapshot.playlists);
        const auto wanted = edit == QLatin1String("favourite") ? CollectionsOutboxAction::addFavorite
                                                               : CollectionsOutboxAction::createPlaylist;
        const bool queued = std::any_of(cache.outbox.begin(), cache.outbox.end(),
                                        [&](const CollectionsOutboxItem &item) { return item.action == wanted; });
        if (shown) QVERIFY2(onDisk, "an edit that was shown is lost");
        QCOMPARE(queued, onDisk);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildStep)) return runChild();
    TestCollectionsEditCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_collections_edit_crash.moc"
