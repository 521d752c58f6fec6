// Reading a user's file off the GUI thread with a size cap: the bytes of a
// file within the cap, nothing for a missing file, a refusal that names the
// size for a file over the cap, and a read failure for a file that cannot
// be opened.

#include "core/storage/file_reading.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>


using namespace moravine;
using namespace moravine::test;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

}  // namespace

class FileReadingTest : public QObject {
    Q_OBJECT

private slots:
    void readsWithinTheCapOnAWorker() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("a.lrc"), QByteArray("[00:01]hi"));
        QCOMPARE(awaitTask(readFileInBackground(path, 9)), std::optional<QByteArray>(QByteArray("[00:01]hi")));
        QCOMPARE(awaitTask(readFileInBackground(dir.filePath(QStringLiteral("missing.lrc")), 9)),
                 std::optional<QByteArray>());
    }

    void refusesAFileOverTheCap() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("big.m3u"), QByteArray(1025, 'x'));
        try {
            awaitTask(readFileInBackground(path, 1024));
            QFAIL("a file over the cap was read");
        } catch (const FileTooLargeError &error) {
            QCOMPARE(error.size(), qint64(1025));
            QCOMPARE(error.limit(), qint64(1024));
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("big.m3u")));
        }
        QVERIFY_THROWS_EXCEPTION(FileTooLargeError, readFileCapped(path, 1024));
    }

    // A folder where the file should be: it exists but cannot be read.
    void aFileThatCannotBeReadFails() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.lrc")));
        QVERIFY_THROWS_EXCEPTION(FileReadError, awaitTask(readFileInBackground(dir.filePath(QStringLiteral("folder.lrc")), 1024)));
    }
};

MORAVINE_TEST_MAIN(FileReadingTest)
#include "tst_file_reading.moc"
