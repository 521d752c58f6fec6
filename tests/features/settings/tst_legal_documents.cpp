// The legal documents: the strict reading of their JSON (a value of the
// wrong type anywhere fails the whole document), the per-page loader that
// parses a kind once, the two documents the app carries, and the page
// reached from the login page and from About, with its error and retry.

#include "features/settings/domain/legal_document.h"
#include "features/settings/presentation/legal_document_page_model.h"
#include "l10n/app_localizations.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QQmlProperty>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

// Checks the documents from the inside out: literal JSON goes to the parser, the app's own files
// go through the loader, a temporary directory feeds the page model, and at last the whole app is
// driven through its router. The cases share two process-wide settings, the active locale and the
// page model's asset root. Cases that change one set it back to Chinese or to the app's resources,
// because the cases after them compare Chinese texts and open the carried files.
class LegalDocumentsTest : public QObject {
    Q_OBJECT

private slots:
    // The error prefix and the page titles compared below are Chinese, so this has to be set
    // before the first case runs.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void strictReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // No field is required: an object without title, meta and blocks is still a document.
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("nulls read as missing") << QByteArray(R"({"title":null,"meta":null,"blocks":[{"type":null,"level":null}]})") << true;
        QTest::newRow("whole level") << QByteArray(R"({"blocks":[{"type":"heading","level":4,"text":"x"}]})") << true;
        // The level has to be written as a whole number. 4 passes above, while 2.0 is refused
        // although its value is whole, so a reader that looks only at the numeric value would
        // break this row.
        QTest::newRow("real level") << QByteArray(R"({"blocks":[{"type":"heading","level":2.0}]})") << false;
        QTest::newRow("fractional level") << QByteArray(R"({"blocks":[{"level":2.5}]})") << false;
        QTest::newRow("text level") << QByteArray(R"({"blocks":[{"level":"2"}]})") << false;
        QTest::newRow("number in meta") << QByteArray(R"({"meta":[1]})") << false;
        QTest::newRow("meta not a list") << QByteArray(R"({"meta":"v1"})") << false;
        QTest::newRow("title not text") << QByteArray(R"({"title":7})") << false;
        QTest::newRow("block not an object") << QByteArray(R"({"blocks":["text"]})") << false;
        QTest::newRow("type not text") << QByteArray(R"({"blocks":[{"type":true}]})") << false;
        QTest::newRow("text not text") << QByteArray(R"({"blocks":[{"text":{}}]})") << false;
        // Null counts as missing only for a field. As an element of a list it is a wrong type and
        // fails the document.
        QTest::newRow("item not text") << QByteArray(R"({"blocks":[{"type":"list","items":["a",null]}]})") << false;
        QTest::newRow("header not texts") << QByteArray(R"({"blocks":[{"type":"table","header":[1,2]}]})") << false;
        QTest::newRow("row not a list") << QByteArray(R"({"blocks":[{"type":"table","header":["a"],"rows":["a"]}]})") << false;
        QTest::newRow("cell not text") << QByteArray(R"({"blocks":[{"type":"table","header":["a"],"rows":[[1]]}]})") << false;
        // This is valid JSON, but the root has to be an object.
        QTest::newRow("top level list") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("{title") << false;
    }
    // Only LegalDocumentError counts as a refusal. Malformed JSON has to arrive as that type too,
    // because another exception would escape this try block instead of leaving parsed false.
    void strictReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        bool parsed = false;
        try {
            LegalDocument::fromJson(json);
            parsed = true;
        } catch (const LegalDocumentError &) {
        }
        QCOMPARE(parsed, ok);
    }

    void defaultsAndOrder() {
        // The two raw literals join into one JSON text with five blocks. Meta and the list items
        // stand in reverse order ("b" before "a", "2" before "1"), so a reader that sorts them
        // would fail.
        const LegalDocument d = LegalDocument::fromJson(
            R"({"title":"T","meta":["b","a"],"blocks":[{"text":"p"},{"type":"heading","text":"h"},{"type":"list","items":["2","1"]},)"
            R"({"type":"table","header":["x","y","z"],"rows":[["1","2","3"],["4","5","6"]]},{"type":"poem","text":"u"}]})");
        QCOMPARE(d.title, QStringLiteral("T"));
        QCOMPARE(d.meta, (QStringList{"b", "a"}));
        QCOMPARE(d.blocks.size(), 5);
        QCOMPARE(d.blocks[0].type, QStringLiteral("paragraph"));  // no type: a paragraph
        QCOMPARE(d.blocks[1].level, 2);                           // no level: 2
        QCOMPARE(d.blocks[2].items, (QStringList{"2", "1"}));
        QCOMPARE(d.blocks[3].rows.size(), 2);
        QCOMPARE(d.blocks[3].rows[1], (QStringList{"4", "5", "6"}));
        QCOMPARE(d.blocks[4].type, QStringLiteral("poem"));       // kept; shown as a paragraph
    }

    void theCarriedDocumentsRead() {
        // One loader serves both kinds, since the count belongs to the loader: two kinds give 2,
        // and loading the notice a second time leaves it at 2.
        LegalDocumentLoader loader;
        for (LegalDocKind kind : {LegalDocKind::userNotice, LegalDocKind::privacyPolicy}) {
            const LegalDocument d = loader.load(kind);
            QVERIFY(!d.title.isEmpty());
            QVERIFY(!d.blocks.isEmpty());
        }
        QCOMPARE(loader.parseCount(), 2);
        loader.load(LegalDocKind::userNotice);
        QCOMPARE(loader.parseCount(), 2);  // kept, not parsed again
        QCOMPARE(legalDocAssetPath(LegalDocKind::privacyPolicy), QStringLiteral("assets/legal/privacy-policy.json"));
    }

    // Each document is carried in both languages and read in the UI's.
    void theDocumentsFollowTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("privacy");
        QTest::newRow("en") << "en" << "Moravine user notice" << "Moravine privacy policy";
        QTest::newRow("zh") << "zh" << "岚舟用户须知" << "岚舟隐私政策";
    }

    void theDocumentsFollowTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, notice);
        QFETCH(QString, privacy);
        AppLocalizations::setActiveLocaleName(locale);
        LegalDocumentLoader loader;
        const LegalDocument n = loader.load(LegalDocKind::userNotice);
        const LegalDocument p = loader.load(LegalDocKind::privacyPolicy);
        // Set back before the first comparison, because a failing QCOMPARE returns at once and
        // would leave English active for the later cases.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QCOMPARE(n.title, notice);
        QCOMPARE(p.title, privacy);
        // This load runs in Chinese. In the English row it parses a third file, which shows that
        // the loader keeps the languages apart; in the Chinese row it finds the notice already
        // kept. Both copies must have the same number of blocks.
        QCOMPARE(n.blocks.size(), loader.load(LegalDocKind::userNotice).blocks.size());
        // English: both English copies and, back in Chinese, the Chinese notice.
        QCOMPARE(loader.parseCount(), locale == QLatin1String("en") ? 3 : 2);
    }

    void aFailedKindIsReadAgainOnRetry() {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("assets/legal")));
        const QString file = dir.filePath(QStringLiteral("assets/legal/user-notice.json"));
        // The root ends with a slash, as the resource root set at the end does. It is set before
        // the model gets its kind, so that the first read already goes to the temporary directory.
        LegalDocumentPageModel::setAssetRootForTesting(dir.path() + QLatin1Char('/'));
        {
            // The inner scope closes the file, which writes out the buffered bytes before the
            // model reads them.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"meta":[1]})");
        }
        LegalDocumentPageModel model;
        model.setKind(QStringLiteral("userNotice"));
        QTRY_COMPARE(model.status(), QStringLiteral("error"));
        QVERIFY(model.errorText().startsWith(QStringLiteral("文档读取失败：")));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(R"({"title":"须知"})");
        }
        // The same model is used and its kind is not set again, so retry alone has to read the
        // file anew and replace the error state.
        model.retry();
        QTRY_COMPARE(model.status(), QStringLiteral("data"));
        QCOMPARE(model.documentTitle(), QStringLiteral("须知"));
        // The next case shows the carried documents, and the temporary directory is deleted when
        // this case returns.
        LegalDocumentPageModel::setAssetRootForTesting(QStringLiteral(":/qt/qml/Moravine/"));
    }

    void reachableFromTheLoginPageAndFromAbout() {
        RouterScene scene;
        QVERIFY(scene.show(900, 800));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        // Pushed before anyone has signed in, so the route must open without a session and not
        // lead back to the login page.
        scene.router().push(QStringLiteral("/legal/privacy"));
        QTRY_VERIFY(shown(scene, QStringLiteral("legal-document-title")));
        QCOMPARE(textOf(scene, QStringLiteral("legal-document-title")), QStringLiteral("岚舟隐私政策"));
        QTRY_VERIFY(shown(scene, QStringLiteral("legal-table")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/legal_privacy_policy.png")));

        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.router().go(QStringLiteral("/about"));
        QTRY_VERIFY(shown(scene, QStringLiteral("about-user-notice")));
        click(scene, shown(scene, QStringLiteral("about-user-notice")));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/legal/notice"));
        // The title is polled because the location can change before the page has read its
        // document.
        QTRY_COMPARE(textOf(scene, QStringLiteral("legal-document-title")), QStringLiteral("岚舟用户须知"));
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so the generated moc code has to be
// included below it.
MORAVINE_TEST_MAIN(LegalDocumentsTest)
#include "tst_legal_documents.moc"
