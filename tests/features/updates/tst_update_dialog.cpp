// The update dialog: its phases from a check or a prefetched result, the
// download with progress against a local HTTPS service, the install that
// checks the file again, skip and stop automatic checks, closing mid-
// download, and the dialog as QML shows it.

#include "features/updates/application/update_check.h"
#include "features/updates/application/update_service_config.h"
#include "features/updates/presentation/update_dialog_model.h"

#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_update_service.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeUpdateService;

namespace {

// Takes the path by value, so the coroutine frame holds its own copy and nothing depends on how
// long the caller's string lives.
QCoro::Task<QString> folderAt(QString path) { co_return path; }
QCoro::Task<UpdateCheckResult> resultOf(UpdateCheckResult result) { co_return result; }
// The co_return after the throw is not reached, but it makes this a coroutine: the exception is
// stored in the task and surfaces where the model awaits it, not at the call. failing() below
// relies on the same rule.
QCoro::Task<UpdateCheckResult> failingCheck() {
    throw UpdateFormatError(QStringLiteral("更新清单为空"));
    co_return UpdateCheckResult();
}
QCoro::Task<void> done() { co_return; }
QCoro::Task<void> failing() {
    throw std::runtime_error("disk full");
    co_return;
}

QString sha256Of(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Depth-first search through visual children, which can differ from QObject children. A null item
// ends the search quietly, so callers may pass a dialog part that does not exist.
QQuickItem *findVisual(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisual(child, name)) return found;
    return nullptr;
}

// An item of the update dialog shown over `root` (the dialog's items live
// in the window's overlay, not under `root`).
QQuickItem *findItem(QObject *root, const QString &name) {
    // Once the dialog has been destroyed this lookup gives null, and so does findItem. The tests
    // use that as the sign that the dialog is gone.
    QObject *dialog = root ? root->findChild<QObject *>(QStringLiteral("update-dialog")) : nullptr;
    if (!dialog) return nullptr;
    // Header, content and footer are searched one after the other, so the first match in that
    // order wins if a name occurs twice.
    for (const char *part : {"header", "contentItem", "footer"}) {
        if (QQuickItem *found = findVisual(dialog->property(part).value<QQuickItem *>(), name)) return found;
    }
    return nullptr;
}

}  // namespace

// Each test drives an UpdateDialogModel, or the whole QML dialog, against fakes. dependencies()
// wires the model to recorders (_checks, _opened, _skipped, _autoCheck) that the test reads
// afterwards. The HTTPS service and the payload are shared by the whole run, while init() renews
// the folder and the recorders.
class TestUpdateDialog : public QObject {
    Q_OBJECT

private slots:
    // The service has to run before result() is used, because the package addresses come from
    // _service.url(). The payload is 200 * 1024 = 204800 bytes, which the QML test expects to see
    // as "200 KB".
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY(_service.start());
        _service.trustInThisProcess();
        _payload = QByteArray(200 * 1024, 'p');
        _service.route(QStringLiteral("/pkg/app.tar.gz"),
                       [this](const FakeUpdateService::Request &) { return FakeUpdateService::bytes(_payload); });
        // Same bytes as the normal route, but with holdAfter set, so that the test which closes
        // the dialog finds the transfer still under way.
        _service.route(QStringLiteral("/pkg/stall.tar.gz"), [this](const FakeUpdateService::Request &) {
            auto response = FakeUpdateService::bytes(_payload);
            response.holdAfter = 1000;
            return response;
        });
    }

    // QtTest calls this before each test function and data row. A fresh folder matters because the
    // downloader reuses a verified package it finds there, which would let a later test skip its
    // download.
    void init() {
        _folder = std::make_unique<QTemporaryDir>();
        _checks = 0;
        _opened.clear();
        _skipped.clear();
        _autoCheck.reset();
        _openResult = true;
    }

    // The rows sit on the unit limits: 1023 is the last value in bytes, 1024 the first in KB
    // without decimals, 1048576 the first in MB with one decimal. 15938355 / 1048576 is just under
    // 15.2 and rounds to it.
    void formatsSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("15.2 MB") << qint64(15938355) << "15.2 MB";
    }
    void formatsSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(UpdateDialogModel::formatSize(bytes), text);
    }

    void prefetchedOlderShowsUpToDateWithoutNetwork() {
        auto model = makeModel();
        // With a prefetched result the phase is settled inside start(), so it is compared without
        // waiting. The check callback stays untouched, hence the zero count.
        model->start(result(QStringLiteral("0.3.0")));
        QCOMPARE(model->phase(), UpdateDialogModel::Phase::upToDate);
        QCOMPARE(_checks, 0);
    }

    void checkFailureAndRetry() {
        auto model = makeModel([] { return failingCheck(); });
        // No prefetched result makes start() run the check callback. The message of the thrown
        // UpdateFormatError is expected unchanged in error().
        model->start(std::nullopt);
        QTRY_COMPARE(model->phase(), UpdateDialogModel::Phase::failed);
        QCOMPARE(model->error(), QStringLiteral("更新清单为空"));
        QCOMPARE(_checks, 1);
        model->retry();
        // The counter is awaited first because the phase is still "failed" from the first attempt.
        // Waiting for the phase alone could succeed before the second check had run.
        QTRY_COMPARE(_checks, 2);
        QTRY_COMPARE(model->phase(), UpdateDialogModel::Phase::failed);
    }

    void downloadThenInstallVerifiedPackage() {
        auto model = makeModel();
        model->start(result(QStringLiteral("0.4.0")));
        QCOMPARE(model->phase(), UpdateDialogModel::Phase::available);
        QVERIFY(model->isCheckable());
        QCOMPARE(model->progressText(), QStringLiteral("正在下载…"));
        // Created after start(), so changes made by start() are not counted. The later check is a
        // lower bound, leaving room for a varying number of progress reports.
        QSignalSpy changes(model.get(), &UpdateDialogModel::changed);
        model->download();
        // The phase changes within download() itself, before the event loop runs. The wait on the
        // next line is what lets the transfer proceed.
        QCOMPARE(model->phase(), UpdateDialogModel::Phase::downloading);
        QTRY_COMPARE(model->phase(), UpdateDialogModel::Phase::ready);
        QVERIFY(model->downloadResult()->verified);
        QVERIFY(changes.count() >= 3);

        model->install();
        // install() works asynchronously. When the opening flag is down, the file has been checked
        // and openUrl has been called, so _opened can be compared.
        QTRY_VERIFY(!model->isOpening());
        QCOMPARE(_opened, (QList<QUrl>{QUrl::fromLocalFile(model->downloadResult()->file)}));
        QVERIFY(model->error().isEmpty());

        // The file changed after the download: it is not handed over.
        QFile file(model->downloadResult()->file);
        // Eight appended bytes leave name and path as they were but change the SHA-256, so the
        // check inside install() has to read the file again instead of relying on the earlier
        // verified flag.
        QVERIFY(file.open(QIODevice::Append));
        file.write("tampered");
        // Closing flushes the buffered bytes to disk before install() reads the file.
        file.close();
        model->install();
        QTRY_VERIFY(!model->isOpening());
        // Still the one entry from the first install. The phase stays ready after the refusal;
        // just the error text is new.
        QCOMPARE(_opened.size(), 1);
        QVERIFY(model->error().startsWith(QStringLiteral("安装包校验失败，已拒绝打开：")));
        QCOMPARE(model->phase(), UpdateDialogModel::Phase::ready);
    }

    void refusedOpeningIsShown() {
        // The openUrl fake reads this flag when it is called, so it stands for a system that
        // declines to open the file. init() sets it back to true.
        _openResult = false;
        auto model = makeModel();
        model->start(result(QStringLiteral("0.4.0")));
        model->download();
        QTRY_COMPARE(model->phase(), UpdateDialogModel::Phase::ready);
        model->install();
        QTRY_VERIFY(!model->error().isEmpty());
        QVERIFY(model->error().startsWith(QStringLiteral("无法打开安装包：")));
        QVERIFY(!model->isOpening());
    }

    void packageWithoutChecksumIsNeverDownloaded() {
        auto model = makeModel();
        UpdateCheckResult r = *result(QStringLiteral("0.4.0"));
        // One character short of the 64 hex digits of a SHA-256. The model then treats the package
        // as not checkable, and download() leaves the phase at available.
        r.package->sha256 = QString(63, u'a');
        model->start(r);
        QVERIFY(!model->isCheckable());
        // The service's request log keeps growing over the whole run, so the test compares with a
        // count taken just before.
        const qsizetype before = _service.requests().size();
        model->download();
        QCOMPARE(model->phase(), UpdateDialogModel::Phase::available);
        // Gives a request that was wrongly started time to arrive before the log is counted again.
        QTest::qWait(100);
        QCOMPARE(_service.requests().size(), before);
        model->openDownloadPage();
        QCOMPARE(_opened, (QList<QUrl>{QUrl(QStringLiteral("https://moravine.example/download"))}));
    }

    void closingMidDownloadCancelsIt() {
        auto model = makeModel();
        UpdateCheckResult r = *result(QStringLiteral("0.4.0"));
        r.package->url = _service.url(QStringLiteral("/pkg/stall.tar.gz"));
        // Both addresses point to the stalling route, so switching to the backup cannot complete
        // the download either.
        r.package->backupUrl = r.package->url;
        model->start(r);
        model->download();
        // A known fraction shows that progress has been reported, so the partial file must be on
        // disk by now.
        QTRY_VERIFY(model->hasFraction());
        const QString part = _folder->path() + QStringLiteral("/app.tar.gz.part");
        QVERIFY(QFile::exists(part));
        // Destroying the model is the cancellation. The partial file is removed asynchronously,
        // which is why its disappearance is awaited.
        model.reset();
        QTRY_VERIFY(!QFile::exists(part));
        QTest::qWait(50);
        // The same package can be fetched at once by a new dialog.
        auto next = makeModel();
        next->start(result(QStringLiteral("0.4.0")));
        next->download();
        QTRY_COMPARE(next->phase(), UpdateDialogModel::Phase::ready);
    }

    void skipThisVersion() {
        auto model = makeModel();
        model->start(result(QStringLiteral("0.4.0")));
        QSignalSpy closes(model.get(), &UpdateDialogModel::closeRequested);
        model->ignoreThisVersion();
        // The close request follows the asynchronous skipVersion task, so it is awaited. Its
        // argument is a message for the user, empty in this case.
        QTRY_COMPARE(closes.count(), 1);
        QCOMPARE(_skipped, QStringList{QStringLiteral("0.4.0")});
        QCOMPARE(closes.first().first().toString(), QString());
    }

    void stopAutomaticChecks() {
        auto model = makeModel();
        model->start(result(QStringLiteral("0.4.0")));
        QSignalSpy closes(model.get(), &UpdateDialogModel::closeRequested);
        model->ignoreAllUpdates();
        QTRY_COMPARE(closes.count(), 1);
        QCOMPARE(_autoCheck, std::optional<bool>(false));
        QCOMPARE(closes.first().first().toString(), QStringLiteral("已关闭自动检查更新，可在「关于」页重新检查"));
    }

    void failedStoreKeepsTheDialog() {
        auto deps = dependencies();
        // Replaced before the model is built. The task ends with "disk full", a text that must not
        // reach the user.
        deps.setAutoCheck = [](bool) { return failing(); };
        auto model = std::make_unique<UpdateDialogModel>(deps);
        model->start(result(QStringLiteral("0.4.0")));
        QSignalSpy closes(model.get(), &UpdateDialogModel::closeRequested);
        model->ignoreAllUpdates();
        // Told in the user's words, not the store's.
        QTRY_COMPARE(model->error(), QStringLiteral("无法保存这项选择，请重试。"));
        QCOMPARE(closes.count(), 0);
    }

    void dialogInQml() {
        QQuickWindow window;
        window.resize(600, 640);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent host(&engine);
        host.setData("import QtQuick\nItem { anchors.fill: parent }", QUrl());
        // The created item has no QObject parent and belongs to this test, which deletes it at the
        // end while engine and window still exist.
        auto *root = qobject_cast<QQuickItem *>(host.create());
        QVERIFY(root);
        // Placing the item in the window gives the dialog a window whose overlay it can appear in.
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(600, 640));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        UpdateServiceConfig config = builtInUpdateServiceConfig();
        // The container is shared by the process, so the override is removed again at the end to
        // keep it out of later tests.
        ProviderContainer::instance().overrideWithValue(updateServiceConfigProvider,
                                                        std::make_shared<UpdateServiceConfig>(config));
        UpdateCheckResult r = *result(QStringLiteral("0.4.0"));
        // One highlight carries markup, so the saved picture shows how the dialog renders it.
        r.highlights = {QStringLiteral("<b>更快</b>的启动"), QStringLiteral("修复若干问题")};
        auto shown = showUpdateDialog(root, r);
        QQuickItem *primary = nullptr;
        // The dialog appears asynchronously. The assignment inside the condition keeps the item
        // that the last, successful poll found.
        QTRY_VERIFY((primary = findItem(root, QStringLiteral("update-primary"))) != nullptr);
        QTRY_VERIFY(primary->isVisible());
        QCOMPARE(findItem(root, QStringLiteral("update-new-version"))->property("text").toString(),
                 QStringLiteral("发现新版本 0.4.0"));
        QCOMPARE(findItem(root, QStringLiteral("update-package-name"))->property("text").toString(),
                 QStringLiteral("app.tar.gz  ·  200 KB"));
        QCOMPARE(primary->property("text").toString(), QStringLiteral("下载更新"));
        QVERIFY(findItem(root, QStringLiteral("update-ignore-version"))->isVisible());
        QTest::qWait(300);
        window.grabWindow().save(test::artifactsDir() + QStringLiteral("/update_dialog_available.png"));

        QQuickItem *later = findItem(root, QStringLiteral("update-later"));
        QVERIFY(later);
        // Emits the button's clicked signal directly, so this test depends on neither pointer
        // position nor focus. The task from showUpdateDialog completes once the dialog has closed.
        QMetaObject::invokeMethod(later, "clicked");
        awaitTask(std::move(shown));
        QTRY_VERIFY(!findItem(root, QStringLiteral("update-primary")));
        ProviderContainer::instance().removeOverride(updateServiceConfigProvider);
        delete root;
    }

    // The keyboard alone: Tab reaches the dialog's buttons, Space presses
    // the one with the focus, Escape closes it (storing nothing).
    void dialogAnswersTheKeyboard() {
        QQuickWindow window;
        window.resize(600, 640);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent host(&engine);
        host.setData("import QtQuick\nItem { anchors.fill: parent }", QUrl());
        auto *root = qobject_cast<QQuickItem *>(host.create());
        QVERIFY(root);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(600, 640));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        ProviderContainer::instance().overrideWithValue(updateServiceConfigProvider,
                                                        std::make_shared<UpdateServiceConfig>(config));
        // Gives an empty name while no item has the focus, so the Tab loops can go on without a
        // null check.
        const auto focusedName = [&window]() {
            return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString();
        };

        // A newer version: Tab visits "Later" and the download button; Escape closes.
        auto shown = showUpdateDialog(root, *result(QStringLiteral("0.4.0")));
        QTRY_VERIFY(findItem(root, QStringLiteral("update-primary")) &&
                    findItem(root, QStringLiteral("update-primary"))->isVisible());
        QTest::qWait(300);
        QStringList visited;
        // The names are collected over eight Tabs and checked for membership, so neither the
        // starting item nor the exact focus order matters.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab);
            visited << focusedName();
        }
        QVERIFY2(visited.contains(QStringLiteral("update-later")), qPrintable(visited.join(u',')));
        QVERIFY2(visited.contains(QStringLiteral("update-primary")), qPrintable(visited.join(u',')));
        QVERIFY2(visited.contains(QStringLiteral("update-ignore-version")), qPrintable(visited.join(u',')));
        QTest::keyClick(&window, Qt::Key_Escape);
        awaitTask(std::move(shown));
        QTRY_VERIFY(!findItem(root, QStringLiteral("update-primary")));

        // Up to date: Tab to "Close" and Space closes the dialog.
        auto upToDate = showUpdateDialog(root, *result(QStringLiteral("0.0.1")));
        QTRY_VERIFY(findItem(root, QStringLiteral("update-close")) && findItem(root, QStringLiteral("update-close"))->isVisible());
        QTest::qWait(300);
        // Stops at the first Tab that lands on the button, because another one would move the
        // focus on before Space is pressed. The comparison below catches a loop that ran out.
        for (int i = 0; i < 8 && focusedName() != QLatin1String("update-close"); ++i) QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("update-close"));
        QTest::keyClick(&window, Qt::Key_Space);
        awaitTask(std::move(upToDate));
        QTRY_VERIFY(!findItem(root, QStringLiteral("update-close")));
        ProviderContainer::instance().removeOverride(updateServiceConfigProvider);
        delete root;
    }

private:
    // A complete, verifiable package for any version: the checksum is computed from the payload
    // the service sends. Tests that need a flawed package copy the result and change single
    // fields.
    std::optional<UpdateCheckResult> result(const QString &version) {
        UpdateCheckResult r;
        UpdatePackage p;
        p.version = version;
        p.name = QStringLiteral("app.tar.gz");
        p.url = _service.url(QStringLiteral("/pkg/app.tar.gz"));
        p.backupUrl = p.url;
        p.size = _payload.size();
        p.sha256 = sha256Of(_payload);
        r.package = p;
        r.notesUrl = QUrl(QStringLiteral("https://moravine.example/notes"));
        r.downloadUrl = QUrl(QStringLiteral("https://moravine.example/download"));
        return r;
    }

    UpdateDialogModel::Dependencies dependencies(UpdateDialogModel::Checker check = {}) {
        UpdateDialogModel::Dependencies deps;
        // Counts before calling, so a failing check is counted too. Without a checker from the
        // test, version 0.4.0 is offered.
        deps.check = [this, check] {
            ++_checks;
            return check ? check() : resultOf(*result(QStringLiteral("0.4.0")));
        };
        // The path is copied into the lambdas, so a downloader still running does not depend on
        // _folder, which init() replaces.
        const QString folder = _folder->path();
        deps.makeDownloader = [folder] { return UpdateDownloader::create([folder] { return folderAt(folder); }); };
        deps.openUrl = [this](const QUrl &url) {
            _opened.append(url);
            return _openResult;
        };
        deps.skipVersion = [this](QString version) {
            _skipped.append(version);
            return done();
        };
        deps.setAutoCheck = [this](bool value) {
            _autoCheck = value;
            return done();
        };
        // A different host from the one in result(), so a test can tell which of the two addresses
        // was opened.
        deps.downloadPageFallback = QUrl(QStringLiteral("https://fallback.example/download"));
        return deps;
    }

    std::unique_ptr<UpdateDialogModel> makeModel(UpdateDialogModel::Checker check = {}) {
        return std::make_unique<UpdateDialogModel>(dependencies(std::move(check)));
    }

    FakeUpdateService _service;
    QByteArray _payload;
    std::unique_ptr<QTemporaryDir> _folder;
    int _checks = 0;
    QList<QUrl> _opened;
    QStringList _skipped;
    // Empty means that nothing was stored, which differs from a stored false.
    std::optional<bool> _autoCheck;
    bool _openResult = true;
};

MORAVINE_TEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
