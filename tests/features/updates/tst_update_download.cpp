// The package download against a local HTTPS service: primary and backup
// addresses, checksum verification, refused plain-http addresses and
// redirects, links planted at the file names, a second download of the same
// package, cancelling, and the choice of the download folder.

#include "features/updates/data/update_downloader.h"

#include "l10n/app_localizations.h"

#include "support/await_task.h"
#include "support/fake_update_service.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <unistd.h>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeUpdateService;

namespace {

QCoro::Task<QString> folderAt(QString path) { co_return path; }

QString sha256Of(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty, so comparing it with the non-empty payload also
// fails when the file is missing.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// goes on. The file is flushed and closed when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Turns the outcome of a download into a string to compare. Success gives "<no error>", which
// matches none of the expected messages; exceptions of other types pass through to the test.
QString downloadErrorOf(QCoro::Task<UpdateDownloadResult> task) {
    try {
        awaitTask(std::move(task));
    } catch (const UpdateDownloadException &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

// Each test builds a package description with package(), downloads it into the folder that init()
// has just created and inspects the result, the files left behind and the service's request log.
// Routes and payload are set up once and stay unchanged, so tests compare request counts with a
// value taken beforehand.
class TestUpdateDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY(_service.start());
        _service.trustInThisProcess();
        // 300 * 1024 + 7 = 307207 bytes. The distinct ending makes a file cut off at 307200 bytes
        // differ in content as well as in length.
        _payload = QByteArray(300 * 1024, 'x') + QByteArray("the end");
        _service.route(QStringLiteral("/pkg/good.tar.gz"),
                       [this](const FakeUpdateService::Request &) { return FakeUpdateService::bytes(_payload); });
        // The right bytes followed by eight more, so the transfer succeeds and the checksum is
        // what has to catch the difference.
        _service.route(QStringLiteral("/pkg/bad.tar.gz"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::bytes(_payload + "tampered");
        });
        _service.route(QStringLiteral("/pkg/missing"),
                       [](const FakeUpdateService::Request &) { return FakeUpdateService::bytes("gone", 404); });
        _service.route(QStringLiteral("/pkg/unsized"), [this](const FakeUpdateService::Request &) {
            auto response = FakeUpdateService::bytes(_payload);
            response.sendContentLength = false;
            return response;
        });
        // A host that sends far more than the manifest announced, with and
        // without saying so in content-length.
        _service.route(QStringLiteral("/pkg/flood"), [](const FakeUpdateService::Request &) {
            auto response = FakeUpdateService::bytes(QByteArray(8 * 1024 * 1024, 'f'));
            response.sendContentLength = false;
            return response;
        });
        _service.route(QStringLiteral("/pkg/flood-sized"), [](const FakeUpdateService::Request &) {
            return FakeUpdateService::bytes(QByteArray(8 * 1024 * 1024, 'f'));
        });
        // The target would serve the right package path, but under the http scheme. The port is
        // read when the request arrives, after the service has started.
        _service.route(QStringLiteral("/pkg/to-http"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::redirect(
                QUrl(QStringLiteral("http://127.0.0.1:%1/pkg/good.tar.gz").arg(_service.serverPort())));
        });
        _service.route(QStringLiteral("/pkg/to-https"), [this](const FakeUpdateService::Request &) {
            return FakeUpdateService::redirect(_service.url(QStringLiteral("/pkg/good.tar.gz")));
        });
    }

    // Runs before each test function and each data row, so files or links left by one case cannot
    // influence the next.
    void init() {
        _folder = std::make_unique<QTemporaryDir>();
        QVERIFY(_folder->isValid());
    }

    void downloadsAndVerifies() {
        QList<UpdateDownloadProgress> reports;
        // The coroutine reports progress through the callback while awaitTask runs it, so the list
        // is complete when the result is returned.
        const UpdateDownloadResult result = awaitTask(downloader()->download(
            package(QStringLiteral("/pkg/good.tar.gz")), [&](UpdateDownloadProgress p) { reports.append(p); }));
        QVERIFY(result.verified);
        QCOMPARE(result.file, target());
        QCOMPARE(readAll(result.file), _payload);
        // The data is collected under the name with ".part" and ends up under the final name. A
        // finished download leaves no partial file.
        QVERIFY(!QFile::exists(target() + QStringLiteral(".part")));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().receivedBytes, qint64(_payload.size()));
        // package() announces no size, so the total comes from the content-length of the reply.
        // The last report reads 307207 of 307207, a fraction of 1.0.
        QCOMPARE(reports.last().totalBytes, qint64(_payload.size()));
        QCOMPARE(reports.last().fraction(), std::optional<double>(1.0));
        // Received bytes may repeat between reports but must not go backwards.
        for (qsizetype i = 1; i < reports.size(); ++i) QVERIFY(reports[i].receivedBytes >= reports[i - 1].receivedBytes);
    }

    void backupAfterFailingPrimary() {
        UpdatePackage p = package(QStringLiteral("/pkg/missing"));
        // The primary address answers 404, so the package can come from the backup alone. The
        // count taken next proves that it was asked exactly once.
        p.backupUrl = _service.url(QStringLiteral("/pkg/good.tar.gz"));
        const int backups = _service.count(QStringLiteral("/pkg/good.tar.gz"));
        const UpdateDownloadResult result = awaitTask(downloader()->download(p, {}));
        QVERIFY(result.verified);
        QCOMPARE(readAll(result.file), _payload);
        QCOMPARE(_service.count(QStringLiteral("/pkg/good.tar.gz")), backups + 1);
        QVERIFY(!QFile::exists(target() + QStringLiteral(".part")));
    }

    void checksumMismatchIsRefused() {
        // package() uses the same address for primary and backup, so both attempts deliver the
        // wrong bytes and the mismatch is what the caller gets to see.
        UpdatePackage p = package(QStringLiteral("/pkg/bad.tar.gz"));
        QCOMPARE(downloadErrorOf(downloader()->download(p, {})), QStringLiteral("下载失败：下载的安装包校验和不匹配"));
        QVERIFY(!QFile::exists(target()));
        QVERIFY(!QFile::exists(target() + QStringLiteral(".part")));
    }

    // Nothing past the announced size is written: the download of that
    // address stops there, and with the backup address doing the same the
    // whole download fails, leaving no file behind.
    void stopsPastTheAnnouncedSize_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("mostWritten");
        // Without a content-length the excess shows up while receiving, so up to 307200 bytes may
        // have been written. In the next row the header already says 8388608, which is above the
        // limit, and the download must stop before the first byte.
        QTest::newRow("no content-length") << QStringLiteral("/pkg/flood") << qint64(300 * 1024);
        QTest::newRow("content-length above the size") << QStringLiteral("/pkg/flood-sized") << qint64(0);
    }
    void stopsPastTheAnnouncedSize() {
        QFETCH(QString, path);
        QFETCH(qint64, mostWritten);
        UpdatePackage p = package(path);
        p.size = 300 * 1024;
        // Keeps the highest byte count reported. It stays 0 if progress is not reported at all,
        // which is what the second row requires.
        qint64 written = 0;
        const QString error = downloadErrorOf(downloader()->download(p, [&](UpdateDownloadProgress progress) {
            written = std::max(written, progress.receivedBytes);
        }));
        // The number in the message is the announced size, 300 * 1024 = 307200, not the amount the
        // host tried to send.
        QCOMPARE(error, QStringLiteral("下载失败：安装包超过公布的大小（307200 字节），已停止下载"));
        QVERIFY2(written <= mostWritten, qPrintable(QString::number(written)));
        QVERIFY(!QFile::exists(target()));
        QVERIFY(!QFile::exists(target() + QStringLiteral(".part")));
    }

    // A package announced at its true size still downloads in full.
    void exactAnnouncedSizeDownloads() {
        UpdatePackage p = package(QStringLiteral("/pkg/unsized"));
        // The limit is inclusive: all 307207 bytes must pass when exactly that many are announced,
        // here without a content-length to help.
        p.size = _payload.size();
        const UpdateDownloadResult result = awaitTask(downloader()->download(p, {}));
        QVERIFY(result.verified);
        QCOMPARE(readAll(result.file), _payload);
    }

    // A SHA-256 has 64 hex digits. No digits, one too few and one too many must all be treated as
    // having no checksum.
    void withoutChecksumNothingIsVerified_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("none") << 0;
        QTest::newRow("63") << 63;
        QTest::newRow("65") << 65;
    }
    void withoutChecksumNothingIsVerified() {
        QFETCH(int, length);
        UpdatePackage p = package(QStringLiteral("/pkg/unsized"));
        // Unlike a wrong checksum of full length, an unusable one does not make the downloader
        // fail: the file is kept and reported as not verified. The dialog model is stricter and
        // does not start such a download.
        p.sha256 = QString(length, u'a');
        QList<UpdateDownloadProgress> reports;
        const UpdateDownloadResult result =
            awaitTask(downloader()->download(p, [&](UpdateDownloadProgress r) { reports.append(r); }));
        QVERIFY(!result.verified);
        QCOMPARE(readAll(result.file), _payload);
        // No content-length and no announced size: no fraction at all.
        QVERIFY(!reports.isEmpty());
        for (const auto &r : reports) QVERIFY(!r.fraction());
    }

    void insecureAddressesAreRefused_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QUrl>("backup");
        // These addresses need not be reachable, because each row must be refused before a
        // connection is made.
        const QUrl good = QUrl(QStringLiteral("https://127.0.0.1/pkg/good.tar.gz"));
        QTest::newRow("primary http") << QUrl(QStringLiteral("http://127.0.0.1/pkg/good.tar.gz")) << good;
        // The primary address is fine here, yet the whole download is refused: both addresses are
        // checked up front, not when the backup is needed.
        QTest::newRow("backup http") << good << QUrl(QStringLiteral("http://127.0.0.1/pkg/good.tar.gz"));
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/hostname")) << good;
    }
    void insecureAddressesAreRefused() {
        QFETCH(QUrl, url);
        QFETCH(QUrl, backup);
        UpdatePackage p = package(QStringLiteral("/pkg/good.tar.gz"));
        p.url = url;
        p.backupUrl = backup;
        const qsizetype before = _service.requests().size();
        QVERIFY(downloadErrorOf(downloader()->download(p, {})).startsWith(QStringLiteral("下载地址不是 HTTPS 地址，已拒绝")));
        QCOMPARE(_service.requests().size(), before);
        // The empty folder shows that the refusal comes before the partial file is created.
        QVERIFY(QDir(_folder->path()).isEmpty());
    }

    void redirectToHttpIsRefused() {
        UpdatePackage p = package(QStringLiteral("/pkg/to-http"));
        // Primary and backup both redirect to http, so no attempt can succeed and the refusal
        // becomes the final error.
        const QString error = downloadErrorOf(downloader()->download(p, {}));
        QVERIFY2(error.startsWith(QStringLiteral("下载失败：重定向到非 HTTPS 地址，已拒绝")), qPrintable(error));
        QVERIFY(!QFile::exists(target()));
    }

    void redirectWithinHttpsIsFollowed() {
        const UpdateDownloadResult result = awaitTask(downloader()->download(package(QStringLiteral("/pkg/to-https")), {}));
        QVERIFY(result.verified);
    }

    void plantedLinksAreNotFollowed() {
        QTemporaryDir elsewhere;
        // Two victims, one for each name the downloader writes: the partial file and the final
        // file. Opening either name through its link would overwrite a file outside the download
        // folder.
        const QString victimPart = elsewhere.path() + QStringLiteral("/victim-part");
        const QString victimTarget = elsewhere.path() + QStringLiteral("/victim-target");
        writeFile(victimPart, "keep me");
        writeFile(victimTarget, "keep me too");
        QVERIFY(QFile::link(victimPart, target() + QStringLiteral(".part")));
        QVERIFY(QFile::link(victimTarget, target()));

        const UpdateDownloadResult result = awaitTask(downloader()->download(package(QStringLiteral("/pkg/good.tar.gz")), {}));
        QVERIFY(result.verified);
        QCOMPARE(readAll(victimPart), QByteArray("keep me"));
        QCOMPARE(readAll(victimTarget), QByteArray("keep me too"));
        // The link itself has been replaced by a regular file, while the files it and the partial
        // link pointed to keep their content.
        QVERIFY(!QFileInfo(result.file).isSymLink());
        QCOMPARE(readAll(result.file), _payload);
    }

    void linkToAMatchingFileIsNotTakenAsDone() {
        // Even a link to a file with the right content is replaced by a real file.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.path() + QStringLiteral("/outside");
        writeFile(outside, _payload);
        // A checksum taken through the link would match, so the reuse of an existing file must
        // also ask whether it is a link.
        QVERIFY(QFile::link(outside, target()));
        const UpdateDownloadResult result = awaitTask(downloader()->download(package(QStringLiteral("/pkg/good.tar.gz")), {}));
        QVERIFY(result.verified);
        QVERIFY(!QFileInfo(result.file).isSymLink());
        QCOMPARE(readAll(outside), _payload);
    }

    void verifiedFileIsReusedWithoutTraffic() {
        // A regular file with the right checksum is already in place. The unchanged request count
        // proves that it was accepted as it is.
        writeFile(target(), _payload);
        const qsizetype before = _service.requests().size();
        const UpdateDownloadResult result = awaitTask(downloader()->download(package(QStringLiteral("/pkg/good.tar.gz")), {}));
        QVERIFY(result.verified);
        QCOMPARE(_service.requests().size(), before);
    }

    void staleFileIsDownloadedAgain() {
        writeFile(target(), "old and broken");
        const qsizetype before = _service.requests().size();
        const UpdateDownloadResult result = awaitTask(downloader()->download(package(QStringLiteral("/pkg/good.tar.gz")), {}));
        QVERIFY(result.verified);
        QCOMPARE(readAll(result.file), _payload);
        // One request exactly: the old file is rejected by its checksum, and the primary address
        // then delivers the package at once.
        QCOMPARE(_service.requests().size(), before + 1);
    }

    // The name is joined to the download folder, so it must not be empty, name a folder or contain
    // a separator. "../escape.tar.gz" would otherwise land one level above. The backslash is
    // refused too, although Linux allows it in file names.
    void nameMustBeAPlainFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dotdot") << QStringLiteral("..");
        QTest::newRow("slash") << QStringLiteral("../escape.tar.gz");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
    }
    void nameMustBeAPlainFileName() {
        QFETCH(QString, name);
        UpdatePackage p = package(QStringLiteral("/pkg/good.tar.gz"));
        p.name = name;
        const qsizetype before = _service.requests().size();
        QVERIFY(downloadErrorOf(downloader()->download(p, {})).startsWith(QStringLiteral("安装包文件名无效")));
        QCOMPARE(_service.requests().size(), before);
    }

    void cancelEndsTheDownload() {
        auto d = downloader();
        bool cancelled = false;
        auto running = d->download(package(QStringLiteral("/pkg/good.tar.gz")), [&](UpdateDownloadProgress) {
            // Further reports may arrive after the first, so the flag makes sure that cancel() is
            // called once. Calling it from the callback guarantees that the transfer is under way.
            if (!cancelled) {
                cancelled = true;
                d->cancel();
            }
        });
        // Cancelling has its own message, without the prefix for a failed download, and must leave
        // neither the partial nor the final file.
        QCOMPARE(downloadErrorOf(std::move(running)), QStringLiteral("下载已取消"));
        QVERIFY(!QFile::exists(target()));
        QVERIFY(!QFile::exists(target() + QStringLiteral(".part")));
    }

    void releasedMidDownloadFinishesSafely() {
        auto d = downloader();
        // The task starts running at the call and goes on until it first has to wait, so the
        // download has begun before the reset.
        auto running = d->download(package(QStringLiteral("/pkg/good.tar.gz")), {});
        d.reset();  // the running download keeps its downloader
        QVERIFY(awaitTask(std::move(running)).verified);
    }

    void folderCandidatesInOrder() {
        QTemporaryDir base;
        QStringList tried;
        const QList<UpdateDirectoryCandidate> candidates{
            {QStringLiteral("first"), [&]() -> QString { throw std::runtime_error("denied"); }},
            {QStringLiteral("second"), [&]() -> QString { return base.path(); }},
            {QStringLiteral("third"), [&]() -> QString { throw std::runtime_error("not reached"); }},
        };
        // The first candidate throws and is passed over, the second is accepted, and the search
        // ends there without trying the third.
        QCOMPARE(awaitTask(updateDownloadDirectory(candidates)), base.path());
    }

    // With each candidate refusing, the exception must carry the number of places tried and one
    // "label: reason" line for each, in the order of the list.
    void noUsableFolderListsEveryRefusal() {
        const QList<UpdateDirectoryCandidate> candidates{
            {QStringLiteral("application-support"), []() -> QString { throw std::runtime_error("read-only"); }},
            {QStringLiteral("application-cache"), []() -> QString { throw std::runtime_error("full"); }},
            {QStringLiteral("system-temp-unique"), []() -> QString { throw std::runtime_error("no tmp"); }},
            {QStringLiteral("exe-directory"), []() -> QString { throw std::runtime_error("locked"); }},
            {QStringLiteral("system-temp-fixed"), []() -> QString { throw std::runtime_error("taken"); }},
        };
        QString message;
        try {
            awaitTask(updateDownloadDirectory(candidates));
        } catch (const UpdateDownloadException &error) {
            message = error.message();
        }
        QCOMPARE(message, QStringLiteral("无法创建下载目录。已尝试 5 个位置，全部被拒绝：\n"
                                         "application-support: read-only\napplication-cache: full\n"
                                         "system-temp-unique: no tmp\nexe-directory: locked\nsystem-temp-fixed: taken\n"
                                         "这通常是安全软件或组策略限制了写入。可以改用浏览器下载。"));
    }

    void defaultFoldersArePrivate() {
        const QString folder = awaitTask(updateDownloadDirectory());
        QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        // Masks out the read and write bits of group and others; none of them may be set.
        QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                                               QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
        QStringList labels;
        for (const auto &candidate : defaultUpdateDirectoryCandidates()) labels << candidate.label;
        // The order is part of the contract, since the search takes the first folder that works.
        // The two fixed locations come after the user's own folders, with the shared temporary
        // folder last.
        QCOMPARE(labels, (QStringList{QStringLiteral("application-support"), QStringLiteral("application-cache"),
                                      QStringLiteral("system-temp-unique"), QStringLiteral("exe-directory"),
                                      QStringLiteral("system-temp-fixed")}));
    }

    // The fixed folders (beside the program, in the shared temporary folder)
    // are taken only when they are the user's own real folders.
    void privateFolderRule_data() {
        QTest::addColumn<QString>("planted");  // what is at the folder's place first
        QTest::addColumn<QString>("refusal");  // empty: the folder is taken
        QTest::newRow("missing, with its parents") << "" << "";
        // An existing folder is not refused for being open to others. It is accepted and its
        // permissions are tightened to 0700, which the end of the test checks.
        QTest::newRow("our folder open to others") << "open folder" << "";
        QTest::newRow("a link to a folder") << "link" << " is not a folder";
        QTest::newRow("a file") << "file" << "could not create ";
        QTest::newRow("a dangling link") << "dangling link" << "could not create ";
    }
    void privateFolderRule() {
        QFETCH(QString, planted);
        QFETCH(QString, refusal);
        // The expected refusals are written in English, while the other tests compare Chinese
        // texts. The guard switches back even when a failing check returns early.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        QTemporaryDir root;
        // Only the row with nothing planted uses a nested path, so that the missing parents "a"
        // and "b" have to be created as well.
        const QString folder = root.path() + (planted.isEmpty() ? QStringLiteral("/a/b/updates") : QStringLiteral("/updates"));
        if (planted == u"open folder") {
            QVERIFY(QDir().mkpath(folder));
            // In Qt's permission flags each hex digit stands for one class of users, and 7 grants
            // read, write and execute.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        } else if (planted == u"link") {
            QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/elsewhere")));
            QVERIFY(QFile::link(root.path() + QStringLiteral("/elsewhere"), folder));
        } else if (planted == u"file") {
            writeFile(folder, "x");
        } else if (planted == u"dangling link") {
            QVERIFY(QFile::link(root.path() + QStringLiteral("/nowhere"), folder));
        }
        QString error;
        try {
            QCOMPARE(privateUpdateFolder(folder), folder);
        } catch (const std::runtime_error &e) {
            error = QString::fromUtf8(e.what());
        }
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(QFileInfo(folder).isDir(), true);
            struct stat info {};
            // lstat looks at the entry itself, so a link in the folder's place would show its own
            // mode and not that of its target.
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be
            // exactly 0700.
            QCOMPARE(int(info.st_mode & 07777), 0700);
        } else {
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // The message must name the folder too, so that the user can tell which place was
            // refused.
            QVERIFY2(error.contains(folder), qPrintable(error));
        }
    }

    void verifyChecksTheFileItself() {
        writeFile(target(), _payload);
        QVERIFY(verifyUpdateFileSync(target(), sha256Of(_payload)));
        // The first 63 digits are correct, but a matching prefix is not enough.
        QVERIFY(!verifyUpdateFileSync(target(), sha256Of(_payload).left(63)));
        QVERIFY(!verifyUpdateFileSync(target(), sha256Of("other")));
        const QString link = _folder->path() + QStringLiteral("/link");
        QVERIFY(QFile::link(target(), link));
        // The link leads to the very file accepted above and is still refused: the check is about
        // the entry at the path as well as its content.
        QVERIFY(!verifyUpdateFileSync(link, sha256Of(_payload)));
    }

    void fractionIsClamped() {
        QCOMPARE(UpdateDownloadProgress({50, 100}).fraction(), std::optional<double>(0.5));
        // A host may send more than was announced: 150 of 100 gives 1.0, not 1.5. A total of zero
        // or below counts as unknown and gives no fraction, which also avoids a division by zero.
        QCOMPARE(UpdateDownloadProgress({150, 100}).fraction(), std::optional<double>(1.0));
        QVERIFY(!UpdateDownloadProgress({150, 0}).fraction());
        QVERIFY(!UpdateDownloadProgress({150, -1}).fraction());
    }

private:
    std::shared_ptr<UpdateDownloader> downloader() {
        // The lambda holds its own copy of the path, so a running download does not depend on the
        // test object's _folder.
        const QString path = _folder->path();
        return UpdateDownloader::create([path] { return folderAt(path); });
    }
    // Must use the same file name as package(), because the tests look for the finished file here
    // and for the partial one beside it.
    QString target() const { return _folder->path() + QStringLiteral("/moravine.tar.gz"); }
    // The size is left unset on purpose for most cases; tests of the size limit fill it in. The
    // checksum is that of the good payload whatever the path, so a route sending other bytes fails
    // verification.
    UpdatePackage package(const QString &path) {
        UpdatePackage p;
        p.version = QStringLiteral("0.4.0");
        p.name = QStringLiteral("moravine.tar.gz");
        p.url = _service.url(path);
        p.backupUrl = p.url;
        p.sha256 = sha256Of(_payload);
        return p;
    }

    FakeUpdateService _service;
    QByteArray _payload;
    std::unique_ptr<QTemporaryDir> _folder;
};

MORAVINE_TEST_CORE_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"
