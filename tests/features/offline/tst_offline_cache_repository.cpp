// The on-disk store of offline tracks, on real files in temporary
// directories: the shared in-memory index, upgrades of older indexes,
// crash safety of index writes, partial downloads, sidecars, quota and
// eviction, and moving a cache to another folder.

#include "core/storage/atomic_file.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_errors.h"
#include "features/offline/domain/offline_file_names.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <atomic>

using namespace moravine;
using namespace std::chrono;

namespace {

// Drives the repository on real files and checks both what it returns and what is left in its
// scope directory. A track normally goes through a staged part file, a partial record and
// completePartial, which `store` bundles. Repositories on one path share an index held in process
// memory, so a case that stands for a restart first calls resetProcessStateForTests and then opens
// a new repository; otherwise the old index would still answer. Time is read from `_now` through
// the clock that `repo` passes in, which makes completion and access times exact.
OfflineCacheScope testScope(const QString &user = QStringLiteral("alice")) {
    return OfflineCacheScope(QStringLiteral("primary"), QStringLiteral("http://127.0.0.1:9"), std::nullopt, user);
}

// Creates missing parent folders and replaces what the file held, so cases can also use it to
// shorten or spoil a file. The bytes are on disk on return, because the QFile closes as it goes
// out of scope. A failed QVERIFY leaves only this helper; the calling case runs on but is marked
// failed.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An empty result can mean an empty file or one that could not be read, so cases that care about
// presence ask QFile::exists as well.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Counts from the epoch: at(10) is ten seconds after it, held in microseconds.
OfflineTime at(qint64 seconds) { return OfflineTime{duration_cast<microseconds>(std::chrono::seconds(seconds))}; }

// Index writes that stop after the temporary file is written and synced,
// as a process that dies before renaming it would leave things.
class CrashBeforeRename : public OfflineFileSystem {
public:
    // The observer is one setting for the whole process and the lambda captures nothing, so it
    // reads a static flag. Writes succeed until a case raises that flag, which lets it set up a
    // good index first.
    CrashBeforeRename() {
        setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &) {
            if (crashing() && step == AtomicWriteStep::TemporarySynced)
                throw OfflineFileSystemError(QStringLiteral("process ended before rename"));
        });
    }
    // Both the observer and the flag outlive the object unless they are put back, and index writes
    // of later cases would then fail.
    ~CrashBeforeRename() override {
        setAtomicWriteStepObserver(nullptr);
        crashing() = false;
    }
    // A function-local static returned by reference, so the observer and the cases read and set
    // the same flag.
    static bool &crashing() {
        static bool value = false;
        return value;
    }
};

}  // namespace

// QtTest runs init and cleanup around every case, so each starts with an empty folder, no index in
// memory and the clock at 1000 seconds.
class TestOfflineCacheRepository : public QObject {
    Q_OBJECT

    QTemporaryDir *_dir = nullptr;
    // The time the repositories see. `store` moves it, and cases set it directly before calls that
    // record a time.
    OfflineTime _now = at(1000);

    // Each call makes a new repository over the same folder unless a root is given. The clock
    // reads `_now` when it is called, not when it is built, so a later change reaches repositories
    // that are already open.
    std::shared_ptr<OfflineCacheRepository> repo(std::shared_ptr<OfflineFileSystem> fs = OfflineFileSystem::shared(),
                                                  const QString &root = {}) {
        return std::make_shared<OfflineCacheRepository>(root.isEmpty() ? _dir->path() : root, testScope(), fs,
                                                        [this] { return _now; });
    }

    // Stages `bytes` for a track and completes it into an entry.
    OfflineCacheEntry store(OfflineCacheRepository &repository, const QString &trackId, const QByteArray &bytes,
                            OfflineTime when, const QString &title = QStringLiteral("Song")) {
        // The two counts are the bytes downloaded and the full length. They are equal because the
        // download is finished.
        OfflinePartialDownload partial{testScope(), trackId, QUrl(QStringLiteral("http://h/x")), bytes.size(), bytes.size(),
                                       {}, {}, when};
        partial.trackSnapshot.title = title;
        partial.trackSnapshot.extension = QStringLiteral("wav");
        // The staged file must be there at its recorded length before completePartial, which
        // refuses any other length.
        writeFile(repository.partPath(trackId), bytes);
        repository.writePartial(partial);
        // Set just before completing, so that the entry's completion and last access both get
        // `when`.
        _now = when;
        return repository.completePartial(partial);
    }

private slots:
    void init() {
        // The index in memory outlives the repositories of the previous case, so it is dropped
        // before a new one is opened.
        OfflineCacheRepository::resetProcessStateForTests();
        _dir = new QTemporaryDir;
        QVERIFY(_dir->isValid());
        _now = at(1000);
    }
    void cleanup() {
        // Deleting the QTemporaryDir also removes the folder and everything stored in it.
        delete _dir;
        _dir = nullptr;
    }

    void completesPartialsIntoReadableEntries() {
        auto repository = repo();
        const auto entry = store(*repository, QStringLiteral("42"), "0123456789", at(2000), QStringLiteral("AC/DC: Live?"));
        // The media name is built from the title and the wav extension that `store` sets, with the
        // reserved characters replaced.
        QCOMPARE(entry.fileName, QStringLiteral("AC_DC_ Live_ (73475cb4).wav"));
        QCOMPARE(entry.completedAt, at(2000));
        // Completing uses up the staged file and its state record; either one left behind would
        // look like an unfinished download.
        QVERIFY(!QFile::exists(repository->partPath(QStringLiteral("42"))));
        QVERIFY(!QFile::exists(repository->partStatePath(QStringLiteral("42"))));
        QCOMPARE(readFile(repository->entryPath(entry)), QByteArray("0123456789"));
        QCOMPARE(repository->evaluateAvailability(QStringLiteral("42")).reason, OfflineAvailabilityReason::available);
        QVERIFY(repository->listIndexedPartials().isEmpty());

        const QJsonObject index =
            QJsonDocument::fromJson(readFile(repository->scopeDirectory() + "/index.json")).object();
        QCOMPARE(index.value("version").toInt(), 5);
        QCOMPARE(index.value("entries").toArray().size(), 1);
    }

    void availabilityStates() {
        auto repository = repo();
        const auto entry = store(*repository, QStringLiteral("a"), "12345", at(10));
        auto reason = [&](const std::optional<QString> &version = std::nullopt) {
            return repository->evaluateAvailability(QStringLiteral("a"), version).reason;
        };
        QCOMPARE(repository->evaluateAvailability(QStringLiteral("none")).reason, OfflineAvailabilityReason::missingEntry);
        // A blank version counts as no version asked for, so it cannot cause a mismatch.
        QCOMPARE(reason(QStringLiteral("   ")), OfflineAvailabilityReason::available);
        // The entry was stored without a media version, so asking for a particular one does not
        // match.
        QCOMPARE(reason(QStringLiteral("v2")), OfflineAvailabilityReason::mediaVersionMismatch);
        // Three bytes on disk against the five recorded. Length is compared, so a cut file is
        // noticed without hashing it.
        writeFile(repository->entryPath(entry), "123");
        QCOMPARE(reason(), OfflineAvailabilityReason::sizeMismatch);
        QFile::remove(repository->entryPath(entry));
        QCOMPARE(reason(), OfflineAvailabilityReason::missingFile);
        QCOMPARE(offlineAvailabilityReasonName(OfflineAvailabilityReason::missingFile),
                 QStringLiteral("OfflineAvailabilityReason.missingFile"));
    }

    void repositoriesOfOnePathShareTheIndex() {
        auto first = repo();
        // Opened before anything is stored, so what it finds below can only come through the
        // shared index.
        auto second = repo();
        store(*first, QStringLiteral("a"), "12345", at(10));
        QVERIFY(second->readEntry(QStringLiteral("a")));
        _now = at(99);
        first->markAccessed(QStringLiteral("a"));
        QCOMPARE(second->readEntry(QStringLiteral("a"))->lastAccessedAt, at(99));
    }

    // Repositories are used from worker threads too (a cover looked up
    // off the GUI thread): reads of many folders' indexes at once, and of
    // one index while it is written, neither crash nor lose an entry.
    void repositoriesAreSafeAcrossThreads() {
        auto shared = repo();
        store(*shared, QStringLiteral("a"), "12345", at(10));
        QList<QString> roots;
        // One folder for each of the 40 rounds of the four workers, 160 in all. Worker 2 in round
        // 3 uses number 2 * 40 + 3 = 83, so no two rounds meet in one folder.
        for (int i = 0; i < 4 * 40; ++i) {
            roots << _dir->filePath(QStringLiteral("root-%1").arg(i));
            QDir().mkpath(roots.last());
        }
        std::atomic<int> found{0};
        std::atomic<bool> failed{false};
        QList<QFuture<void>> workers;
        for (int w = 0; w < 4; ++w) {
            // The worker number is copied because the loop variable changes while the threads run.
            // Everything else is captured by reference, which holds only because all workers are
            // waited for before the case returns.
            workers << QtConcurrent::run([&, w] {
                try {
                    for (int i = 0; i < 40; ++i) {
                        OfflineCacheRepository other(roots.at(w * 40 + i), testScope(), OfflineFileSystem::shared(),
                                                     [] { return at(5); });
                        if (!other.listEntries().isEmpty()) failed = true;
                        if (shared->readEntry(QStringLiteral("a"))) ++found;
                    }
                } catch (...) {
                    // Workers report through atomics and leave the checks to the test thread. An
                    // exception let out here would be thrown again by waitForFinished and skip the
                    // checks below.
                    failed = true;
                }
            });
        }
        // Writes the shared index from this thread while the workers read it, so reads and writes
        // overlap.
        for (int i = 0; i < 40; ++i) {
            _now = at(100 + i);
            shared->markAccessed(QStringLiteral("a"));
        }
        for (QFuture<void> &worker : workers) worker.waitForFinished();
        QVERIFY(!failed);
        // Every read during the writes must find the entry; one lookup that misses it for a moment
        // makes the count fall short of 160.
        QCOMPARE(found.load(), 4 * 40);
        // The last round sets 100 + 39 = 139. A repository opened now must see that write and no
        // earlier one.
        QCOMPARE(repo()->readEntry(QStringLiteral("a"))->lastAccessedAt, at(139));
    }

    void completeRefusesAStagedFileOfAnotherLength() {
        auto repository = repo();
        // The record claims 10 of 20 bytes while 20 lie on disk, so record and file disagree even
        // though the file has its full length.
        OfflinePartialDownload partial{testScope(), QStringLiteral("t"), QUrl(QStringLiteral("http://h/x")), 10, 20, {}, {}, at(1)};
        writeFile(repository->partPath(QStringLiteral("t")), QByteArray(20, 'x'));
        try {
            repository->completePartial(partial);
            QFAIL("completed");
        } catch (const OfflineStateError &error) {
            QCOMPARE(error.message, QStringLiteral("Partial byte count does not match the staged file."));
        }
        // Refusing leaves the staged bytes alone, so the download is not lost.
        QVERIFY(QFile::exists(repository->partPath(QStringLiteral("t"))));
        OfflinePartialDownload foreign = partial;
        // A record of another user is refused, since it would mix two owners in one scope
        // directory.
        foreign.scope = testScope(QStringLiteral("bob"));
        QVERIFY_THROWS_EXCEPTION(OfflineArgumentError, repository->writePartial(foreign));
    }

    void readsPartialsAtTheirFileLength() {
        auto repository = repo();
        OfflinePartialDownload partial{testScope(), QStringLiteral("t"), QUrl(QStringLiteral("http://h/x")), 0, 100, {}, {}, at(1)};
        repository->writePartial(partial);
        // A state record alone is no download: without the staged file there is nothing to
        // continue from.
        QVERIFY(!repository->readPartial(QStringLiteral("t")));  // no staged file
        writeFile(repository->partPath(QStringLiteral("t")), QByteArray(40, 'x'));
        // The record says 0, but the file's 40 bytes are what counts.
        QCOMPARE(repository->readPartial(QStringLiteral("t"))->downloadedBytes, 40);
        writeFile(repository->partPath(QStringLiteral("t")), QByteArray(120, 'x'));
        // 120 bytes of a file of 100 cannot be a prefix of it, so there is nothing to resume.
        QVERIFY(!repository->readPartial(QStringLiteral("t")));  // longer than the whole file
        // A state record that does not parse reads as no partial instead of throwing.
        writeFile(repository->partStatePath(QStringLiteral("t")), "{broken");
        QVERIFY(!repository->readPartial(QStringLiteral("t")));
    }

    void rebuildsThePartialIndexFromStagedFiles() {
        auto repository = repo();
        OfflinePartialDownload partial{testScope(), QStringLiteral("t"), QUrl(QStringLiteral("http://h/x")), 0, 100, {}, {}, at(1)};
        repository->writePartial(partial);
        writeFile(repository->partPath(QStringLiteral("t")), QByteArray(30, 'x'));
        // Only the list is lost; the state record and the staged file of the track are still there
        // to rebuild it from.
        QFile::remove(repository->scopeDirectory() + "/partials.json");
        QVERIFY(!repository->hasPartialIndex());
        // listPartials goes back to the files when there is no list and writes a new one, which is
        // why hasPartialIndex changes across this call. listIndexedPartials below then finds the
        // result in that list.
        const auto partials = repository->listPartials();
        QCOMPARE(partials.size(), 1);
        QCOMPARE(partials.first().downloadedBytes, 30);
        QVERIFY(repository->hasPartialIndex());
        QCOMPARE(repository->listIndexedPartials().size(), 1);
        repository->discardPartial(QStringLiteral("t"));
        QVERIFY(!QFile::exists(repository->partPath(QStringLiteral("t"))));
        QVERIFY(repository->listIndexedPartials().isEmpty());
    }

    void upgradesAnOlderIndex() {
        auto repository = repo();
        const QString dir = repository->scopeDirectory();
        // The older naming scheme. The upgrade must find the file under this name and move it to a
        // readable one.
        const QString legacy = offlineLegacyMediaFileName(QStringLiteral("42"));
        writeFile(dir + "/" + legacy, "abc");
        writeFile(dir + "/old-lyrics.lyrics.json", R"({"content":"la"})");
        // The snapshot's Song.flac supplies the new name, Song (73475cb4).flac. The lyrics stand
        // under a name that does not follow the present scheme, so they have to be renamed too.
        const QJsonObject oldEntry{{"trackId", "42"},
                                   {"fileName", legacy},
                                   {"bytes", 3},
                                   {"trackSnapshot", QJsonObject{{"fileName", "Song.flac"}}},
                                   {"resources", QJsonObject{{"lyricsFileName", "old-lyrics.lyrics.json"}}}};
        // Two of the three entries have unusable names, one leading out of the folder and one
        // empty. Both are dropped while the good one is kept, so a bad record does not cost the
        // whole index.
        const QJsonArray entries{oldEntry,
                                 QJsonObject{{"trackId", "bad"}, {"fileName", "../escape.media"}, {"bytes", 1}},
                                 QJsonObject{{"trackId", "empty"}, {"fileName", ""}, {"bytes", 1}}};
        writeFile(dir + "/index.json", QJsonDocument(QJsonObject{{"version", 4}, {"entries", entries}}).toJson());

        // This first read loads the index and triggers the upgrade. The checks that follow look at
        // its effects on the record and on disk.
        const auto entry = repository->readEntry(QStringLiteral("42"));
        QVERIFY(entry);
        QCOMPARE(entry->fileName, QStringLiteral("Song (73475cb4).flac"));
        QCOMPARE(readFile(dir + "/Song (73475cb4).flac"), QByteArray("abc"));
        // The media file is renamed, not copied, so it does not take its space twice.
        QVERIFY(!QFile::exists(dir + "/" + legacy));
        QCOMPARE(entry->resources.lyricsFileName, std::optional(offlineLyricsFileName(QStringLiteral("42"))));
        QCOMPARE(repository->readLyrics(QStringLiteral("42"))->content, QStringLiteral("la"));
        QCOMPARE(repository->listEntries().size(), 1);
        const QJsonObject written = QJsonDocument::fromJson(readFile(dir + "/index.json")).object();
        // Only reads were made, yet the file is at version 5: the upgrade is written back at once
        // and need not be repeated at the next start.
        QCOMPARE(written.value("version").toInt(), 5);
        QCOMPARE(written.value("entries").toArray().size(), 1);
    }

    void malformedIndexReadsEmptyAndIsReplaced() {
        auto repository = repo();
        writeFile(repository->scopeDirectory() + "/index.json", "{not json");
        // Content that does not parse gives an empty list instead of an error, and the next store
        // writes a valid index in its place.
        QVERIFY(repository->listEntries().isEmpty());
        store(*repository, QStringLiteral("a"), "1", at(5));
        QCOMPARE(QJsonDocument::fromJson(readFile(repository->scopeDirectory() + "/index.json"))
                     .object().value("entries").toArray().size(),
                 1);
    }

    // An index that is missing, cut short or unreadable says nothing about
    // the files beside it: they are never deleted for not being listed, not
    // after the next write and not after a restart either.
    void lostIndexNeverDeletesFilesItDoesNotKnow_data() {
        // Tells a removed index from a file with nothing in it; `left` is used only when this is
        // false.
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("missing (removed before the rename)") << true << QByteArray();
        QTest::newRow("empty (renamed, not synced, power cut)") << false << QByteArray();
        QTest::newRow("cut short") << false << QByteArray("{\"entries\":[{\"trackId\":\"a\",\"fil");
        QTest::newRow("not JSON") << false << QByteArray("\x00\x00\x00\x00");
    }
    void lostIndexNeverDeletesFilesItDoesNotKnow() {
        QFETCH(bool, missing);
        QFETCH(QByteArray, left);
        auto repository = repo();
        const QString a = repository->entryPath(store(*repository, QStringLiteral("a"), QByteArray(40, 'a'), at(10)));
        const QString b = repository->entryPath(store(*repository, QStringLiteral("b"), QByteArray(40, 'b'), at(20)));
        const QString indexPath = repository->scopeDirectory() + "/index.json";
        QFile::remove(indexPath);
        if (!missing) writeFile(indexPath, left);

        // Without this the index in memory would still list both tracks and the loss on disk would
        // go unnoticed.
        OfflineCacheRepository::resetProcessStateForTests();
        auto reopened = repo();
        QVERIFY(reopened->listEntries().isEmpty());
        // 80 bytes on disk over a quota of 50: nothing listed can be evicted.
        QVERIFY_THROWS_EXCEPTION(OfflineQuotaExceededException, reopened->enforceQuota(0, 50));
        QVERIFY(QFile::exists(a));
        QVERIFY(QFile::exists(b));
        if (!missing) {
            // What could not be read is set aside under another name before a new index takes its
            // place. A missing index leaves no copy.
            const QStringList copies = QDir(reopened->scopeDirectory()).entryList({"index.json.unreadable-*"}, QDir::Files);
            QCOMPARE(copies.size(), 1);
            // The copy holds the same bytes, so whatever can still be got out of it is kept.
            QCOMPARE(readFile(reopened->scopeDirectory() + "/" + copies.first()), left);
        }

        // A later download rewrites the index; it still does not vouch for the old files.
        store(*reopened, QStringLiteral("c"), QByteArray(5, 'c'), at(30));
        // The index on disk is valid again by now. That it does not know the whole folder must be
        // stored with it, or this restart would take the two older files for leftovers.
        OfflineCacheRepository::resetProcessStateForTests();
        auto restarted = repo();
        QCOMPARE(restarted->listEntries().size(), 1);
        // 85 bytes are stored. Evicting the 5 of track c still leaves 80 over the limit of 50, so
        // the call throws after that eviction.
        QVERIFY_THROWS_EXCEPTION(OfflineQuotaExceededException, restarted->enforceQuota(0, 50));
        QVERIFY(QFile::exists(a));
        QVERIFY(QFile::exists(b));
        // An eviction made before the call gives up is not undone.
        QVERIFY(!restarted->readEntry(QStringLiteral("c")));  // the listed one was evicted, as the quota asks
    }

    // A first start (no index, no files) knows everything there is: unlisted
    // files appearing later are leftovers and go when space is needed.
    void freshCacheSweepsUnlistedFiles() {
        auto repository = repo();
        // The listing has to come before the stray file appears: it loads the index while the
        // folder is still empty, which lets the repository treat later unlisted files as
        // leftovers.
        QVERIFY(repository->listEntries().isEmpty());
        writeFile(repository->scopeDirectory() + "/orphan (12345678).mp3", QByteArray(60, 'x'));
        // The stray file's 60 bytes are over the limit of 50 and there is no entry to evict, so
        // only sweeping it makes this call succeed.
        repository->enforceQuota(0, 50);
        QVERIFY(!QFile::exists(repository->scopeDirectory() + "/orphan (12345678).mp3"));
    }

    // A kill during a transfer can leave a recorded count ahead of the bytes
    // that reached the staged file: what is downloaded is the file's size.
    void partialLengthIsTheStagedFilesSize() {
        auto repository = repo();
        // The record claims 52224 bytes while the staged file below has 49152. Resuming at the
        // recorded count would leave a gap of 3072 bytes in the media.
        OfflinePartialDownload partial{testScope(), QStringLiteral("t"), QUrl(QStringLiteral("http://h/x")), 52224, 90000,
                                       {}, {}, at(1)};
        writeFile(repository->partPath(QStringLiteral("t")), QByteArray(49152, 'x'));
        repository->writePartial(partial);
        QCOMPARE(repository->readPartial(QStringLiteral("t"))->downloadedBytes, 49152);
        QCOMPARE(repository->listIndexedPartials().size(), 1);
        // The list of partials must give the file's length too, not just a direct read of the one
        // track.
        QCOMPARE(repository->listIndexedPartials().first().downloadedBytes, 49152);
        QCOMPARE(repository->estimatedStorageUsage(), 49152);
    }

    void crashBetweenTemporaryWriteAndRenameKeepsTheOldIndex() {
        auto fs = std::make_shared<CrashBeforeRename>();
        auto repository = repo(fs);
        // The flag is still down, so this leaves a complete index on disk to compare with.
        store(*repository, QStringLiteral("a"), "12345", at(5));
        const QString indexPath = repository->scopeDirectory() + "/index.json";
        const QByteArray before = readFile(indexPath);

        CrashBeforeRename::crashing() = true;
        _now = at(50);
        // The failed write reaches the caller as an exception; it is not swallowed.
        QVERIFY_THROWS_EXCEPTION(OfflineFileSystemError, repository->markAccessed(QStringLiteral("a")));
        QCOMPARE(readFile(indexPath), before);  // untouched, and no temporary file left behind
        QCOMPARE(QDir(repository->scopeDirectory()).entryList({"*.tmp"}, QDir::Files).size(), 0);

        // A later process reads the old index as it was.
        OfflineCacheRepository::resetProcessStateForTests();
        CrashBeforeRename::crashing() = false;
        auto reopened = repo(fs);
        // The time set by `store`, not the 50 seconds of the write that failed.
        QCOMPARE(reopened->readEntry(QStringLiteral("a"))->lastAccessedAt, at(5));
        QCOMPARE(reopened->evaluateAvailability(QStringLiteral("a")).reason, OfflineAvailabilityReason::available);
    }

    void sidecars() {
        auto repository = repo();
        store(*repository, QStringLiteral("a"), "12345", at(5));
        OfflineCacheRepository::SupplementalUpdate update;
        update.lyrics = OfflineCachedLyrics{QStringLiteral("words"), std::nullopt, QStringLiteral("/m/a.lrc")};
        // The replace flags decide which sidecar an update touches; a sidecar whose flag stays
        // unset is left as it is.
        update.replaceLyrics = true;
        update.artworkBytes = QByteArray("png");
        update.artworkContentType = QStringLiteral("image/png");
        update.replaceArtwork = true;
        repository->writeSupplementalResources(QStringLiteral("a"), update);
        QCOMPARE(repository->readLyrics(QStringLiteral("a"))->content, QStringLiteral("words"));
        const auto artwork = repository->readArtworkUri(QStringLiteral("a"));
        QVERIFY(artwork);
        QCOMPARE(readFile(artwork->toLocalFile()), QByteArray("png"));
        // The snapshot now points at the stored picture, so code that shows the track finds its
        // cover without the server.
        QCOMPARE(repository->readEntry(QStringLiteral("a"))->trackSnapshot.artworkUrl, std::optional(artwork->toString()));

        OfflineCacheRepository::SupplementalUpdate clearLyrics;
        // Text of blanks alone counts as no lyrics, so replacing with it deletes the sidecar
        // instead of storing an empty one.
        clearLyrics.lyrics = OfflineCachedLyrics{QStringLiteral("  "), std::nullopt, std::nullopt};
        clearLyrics.replaceLyrics = true;
        repository->writeSupplementalResources(QStringLiteral("a"), clearLyrics);
        QVERIFY(!repository->readLyrics(QStringLiteral("a")));
        QVERIFY(!QFile::exists(repository->lyricsPath(QStringLiteral("a"))));
        // The second update did not set replaceArtwork, so the picture outlives the removal of the
        // lyrics.
        QVERIFY(repository->readArtworkUri(QStringLiteral("a")));

        // Removing an entry takes its sidecars along; they would otherwise stay as files nobody
        // lists.
        repository->removeEntry(QStringLiteral("a"));
        QVERIFY(!QFile::exists(repository->artworkPath(QStringLiteral("a"))));
        QVERIFY(!repository->readEntry(QStringLiteral("a")));
    }

    // Two entries of 60 bytes under a quota of 100.
    void evictsLeastRecentlyUsedFirst() {
        auto repository = repo();
        store(*repository, QStringLiteral("old"), QByteArray(60, 'o'), at(10));
        store(*repository, QStringLiteral("new"), QByteArray(60, 'n'), at(20));
        // 120 bytes are stored against a limit of 100. Evicting the entry accessed longest ago
        // leaves 60, and eviction stops as soon as the rest fits.
        const auto result = repository->enforceQuota(0, 100);
        QCOMPARE(result.evictedTrackIds, QStringList{QStringLiteral("old")});
        QVERIFY(!repository->readEntry(QStringLiteral("old")));
        QVERIFY(repository->readEntry(QStringLiteral("new")));
        QCOMPARE(repository->storageUsage(), 60);
        // Exactly at the quota evicts nothing.
        QVERIFY(repository->enforceQuota(40, 100).evictedTrackIds.isEmpty());
    }

    void protectedTracksAreNeverEvicted() {
        auto repository = repo();
        store(*repository, QStringLiteral("old"), QByteArray(60, 'o'), at(10));
        store(*repository, QStringLiteral("new"), QByteArray(60, 'n'), at(20));
        try {
            // 120 stored and 50 requested make 170. The older entry is protected, so the newer one
            // goes first; 60 + 50 = 110 is still over 100 and nothing else may be evicted.
            repository->enforceQuota(50, 100, {QStringLiteral("old")});
            QFAIL("fitted");
        } catch (const OfflineQuotaExceededException &error) {
            // The error reports what is in use after the eviction, 60, not the 120 at the start.
            QCOMPARE(error.usedBytes, 60);
            QCOMPARE(error.requestedBytes, 50);
            QCOMPARE(error.limitBytes, 100);
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Offline cache quota exceeded: 60 bytes used, 50 additional bytes requested, 100 byte limit."));
        }
        QVERIFY(repository->readEntry(QStringLiteral("old")));
        // The request fails, but the entry evicted on the way stays gone.
        QVERIFY(!repository->readEntry(QStringLiteral("new")));
    }

    // Sidecars and staged files count against the quota as they take space.
    void quotaCountsEveryManagedFile() {
        auto repository = repo();
        store(*repository, QStringLiteral("a"), QByteArray(50, 'a'), at(10));
        OfflineCacheRepository::SupplementalUpdate update;
        update.artworkBytes = QByteArray(30, 'p');
        update.replaceArtwork = true;
        repository->writeSupplementalResources(QStringLiteral("a"), update);
        // Staged without a partial record, so only a look at the folder can count it.
        writeFile(repository->partPath(QStringLiteral("b")), QByteArray(10, 'b'));
        writeFile(repository->scopeDirectory() + "/orphan (12345678).mp3", QByteArray(5, 'x'));
        // 50 of media, 30 of artwork, 10 staged and 5 of the orphan.
        QCOMPARE(repository->storageUsage(), 95);
        // The estimate goes by the indexes: it has the entry's 50 bytes, but not the artwork, the
        // staged file without a record or the orphan.
        QCOMPARE(repository->estimatedStorageUsage(), 50);

        // Over the quota: the orphan goes first, then the entry with its artwork; the staged file stays.
        const auto result = repository->enforceQuota(0, 20);
        QCOMPARE(result.evictedTrackIds, QStringList{QStringLiteral("a")});
        QVERIFY(!QFile::exists(repository->scopeDirectory() + "/orphan (12345678).mp3"));
        QVERIFY(QFile::exists(repository->partPath(QStringLiteral("b"))));
        QCOMPARE(repository->storageUsage(), 10);
    }

    void reservationsCountForOtherTransfers() {
        auto repository = repo();
        writeFile(repository->partPath(QStringLiteral("a")), QByteArray(10, 'a'));
        repository->reserve(QStringLiteral("a"), 70);
        // The reservation covers the 10 bytes already staged, so another track sees 70 and not 80.
        // This keeps two transfers from counting on the same free space.
        QCOMPARE(repository->quotaUsage(QStringLiteral("b")), 70);
        QCOMPARE(repository->quotaUsage(QStringLiteral("a")), 10);  // its own staged bytes
        // Afterwards only the bytes on disk count, for other tracks too.
        repository->release(QStringLiteral("a"));
        QCOMPARE(repository->quotaUsage(QStringLiteral("b")), 10);
    }

    void transfersToAnotherFolder() {
        QTemporaryDir other;
        // The source lives in its own folder, so the two repositories share the owner but not the
        // index.
        auto source = repo(OfflineFileSystem::shared(), other.path());
        store(*source, QStringLiteral("a"), "aaaa", at(10));
        store(*source, QStringLiteral("b"), "bbbbbb", at(20));
        OfflineCacheRepository::SupplementalUpdate update;
        update.artworkBytes = QByteArray("img");
        update.replaceArtwork = true;
        source->writeSupplementalResources(QStringLiteral("a"), update);
        // An unfinished download of 3 out of 9 bytes, which must move along and stay resumable.
        OfflinePartialDownload partial{testScope(), QStringLiteral("c"), QUrl(QStringLiteral("http://h/c")), 3, 9, {}, {}, at(30)};
        writeFile(source->partPath(QStringLiteral("c")), "ccc");
        source->writePartial(partial);

        auto target = repo();
        QList<OfflineCacheTransferProgress> progress;
        const auto result = target->transferFrom(*source, [&](OfflineCacheTransferProgress p) { progress << p; });
        QCOMPARE(result.movedEntries, 2);
        QCOMPARE(result.movedPartials, 1);
        // One report for each item moved: two entries and one partial.
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.last().completed, 3);
        QCOMPARE(target->evaluateAvailability(QStringLiteral("a")).reason, OfflineAvailabilityReason::available);
        QCOMPARE(readFile(target->readArtworkUri(QStringLiteral("a"))->toLocalFile()), QByteArray("img"));
        QCOMPARE(target->readPartial(QStringLiteral("c"))->downloadedBytes, 3);
        // The source index has to let go of what was moved, or it would list files that are no
        // longer there.
        QVERIFY(source->listEntries().isEmpty());
        QVERIFY(!QFile::exists(source->partPath(QStringLiteral("c"))));
        // No intermediate copy with this ending may stay behind in the new folder.
        QCOMPARE(QDir(target->scopeDirectory()).entryList({"*.transfer"}, QDir::Files).size(), 0);

        // Moving a repository into itself does nothing. Treated as a normal move, it could remove
        // the files it had just placed.
        QCOMPARE(target->transferFrom(*target).movedEntries, 0);
        auto foreign = std::make_shared<OfflineCacheRepository>(other.path(), testScope(QStringLiteral("bob")));
        // Both folders must belong to the same owner, because one user's tracks are not to end up
        // in another's scope.
        QVERIFY_THROWS_EXCEPTION(OfflineArgumentError, target->transferFrom(*foreign));
    }

    // A move stopped after its first file: that file is complete in the new
    // folder and gone from the old one, the rest stayed where it was.
    void aCancelledTransferKeepsBothFoldersWhole() {
        QTemporaryDir other;
        auto source = repo(OfflineFileSystem::shared(), other.path());
        store(*source, QStringLiteral("a"), "aaaa", at(10));
        store(*source, QStringLiteral("b"), "bbbbbb", at(20));
        auto target = repo();
        int done = 0;
        const auto result = target->transferFrom(
            *source, [&](OfflineCacheTransferProgress) { ++done; }, [&]() { return done >= 1; });
        QVERIFY(result.cancelled);
        QCOMPARE(result.movedEntries, 1);
        QCOMPARE(target->listEntries().size(), 1);
        QCOMPARE(source->listEntries().size(), 1);
        // The order of moving is not fixed here, so the case looks up which track went and expects
        // the other one in the source.
        const QString moved = target->listEntries().first().trackId;
        QCOMPARE(target->evaluateAvailability(moved).reason, OfflineAvailabilityReason::available);
        QVERIFY(source->listEntries().first().trackId != moved);
        QCOMPARE(QDir(target->scopeDirectory()).entryList({"*.transfer"}, QDir::Files).size(), 0);
        // Started again, the rest follows.
        const auto rest = target->transferFrom(*source);
        QVERIFY(!rest.cancelled);
        QCOMPARE(rest.movedEntries, 1);
        QVERIFY(source->listEntries().isEmpty());
    }

    void clearRemovesEveryRecordedFile() {
        auto repository = repo();
        store(*repository, QStringLiteral("a"), "aaaa", at(10));
        OfflinePartialDownload partial{testScope(), QStringLiteral("c"), QUrl(QStringLiteral("http://h/c")), 3, 9, {}, {}, at(30)};
        writeFile(repository->partPath(QStringLiteral("c")), "ccc");
        repository->writePartial(partial);
        // Both lists are emptied and the files go with them: the finished entry as well as the
        // staged part and its record.
        repository->clear();
        QVERIFY(repository->listEntries().isEmpty());
        QVERIFY(repository->listIndexedPartials().isEmpty());
        QCOMPARE(repository->storageUsage(), 0);
    }

    // Files a lost index no longer lists count toward the quota until the
    // user clears the downloads; clearing removes them with the rest, and
    // a download that needs their space then fits.
    void clearRemovesFilesALostIndexNoLongerLists() {
        auto repository = repo();
        const QString a = repository->entryPath(store(*repository, QStringLiteral("a"), QByteArray(40, 'a'), at(10)));
        const QString lyrics = repository->lyricsPath(QStringLiteral("a"));
        // Two bytes written straight to the sidecar's path, so no entry ever recorded these
        // lyrics.
        writeFile(lyrics, "{}");
        writeFile(repository->partPath(QStringLiteral("orphan")), QByteArray(10, 'p'));
        QFile::remove(repository->scopeDirectory() + "/index.json");

        OfflineCacheRepository::resetProcessStateForTests();
        auto reopened = repo();
        // Writes a new index that lists only this track; the older files stay unlisted.
        store(*reopened, QStringLiteral("b"), QByteArray(5, 'b'), at(20));
        // The media, the sidecar, the staged part and the new track make 57 bytes, with no track
        // left out of the count.
        QCOMPARE(reopened->quotaUsage({}), 40 + 2 + 10 + 5);
        // 57 stored and 30 requested are over 50. Evicting the listed 5 bytes leaves 82, so the
        // call throws and the unlisted media stays.
        QVERIFY_THROWS_EXCEPTION(OfflineQuotaExceededException, reopened->enforceQuota(30, 50));
        QVERIFY(QFile::exists(a));

        reopened->clear();
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(lyrics));
        QCOMPARE(reopened->storageUsage(), 0);
        QCOMPARE(reopened->quotaUsage({}), 0);
        // The same request that threw before now fits, with 0 stored and 30 requested; an
        // exception here would fail the case.
        reopened->enforceQuota(30, 50);

        // After the clear the index knows the whole folder again: a restart
        // sweeps a file that appears unlisted.
        OfflineCacheRepository::resetProcessStateForTests();
        auto restarted = repo();
        // Loads the index before the stray file is written, so that file appears after the start.
        QVERIFY(restarted->listEntries().isEmpty());
        writeFile(restarted->scopeDirectory() + "/stray (12345678).mp3", QByteArray(60, 'x'));
        restarted->enforceQuota(0, 50);
        QVERIFY(!QFile::exists(restarted->scopeDirectory() + "/stray (12345678).mp3"));
    }
};

// Runs with a QCoreApplication and no GUI, so these cases need no display.
QTEST_GUILESS_MAIN(TestOfflineCacheRepository)
#include "tst_offline_cache_repository.moc"
