// The support dialog as QML shows it: its texts (the statistics host in the
// note), and an answer given in the dialog stored and sent through the
// providers the app uses.

#include "features/sponsor/application/sponsor_prompt.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_update_service.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeUpdateService;

namespace {

// Follows childItems() and not QObject children, depth first. A null start is accepted and gives
// null, so a missing content item shows up as a failed check in the test.
QQuickItem *findVisual(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findVisual(child, name)) return found;
    return nullptr;
}

}  // namespace

// Runs one answer per data row, from the open dialog to the stored state and the request count.
// The local service is shared by the rows, while each row has its own preferences file and window.
class TestSponsorDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY(_service.start());
        _service.trustInThisProcess();
        _service.route(QStringLiteral("/api/sponsor/event"),
                       [](const FakeUpdateService::Request &) { return FakeUpdateService::json("{}"); });
    }

    void answerInTheDialogIsStoredAndSent_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("sent");
        // Both answers are stored, but only a claim is reported to the service.
        QTest::newRow("claimed") << "claimed" << true;
        QTest::newRow("mute") << "mute" << false;
    }
    void answerInTheDialogIsStoredAndSent() {
        QFETCH(QString, answer);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        auto preferences = std::make_shared<PreferenceStore>(dir.path() + QStringLiteral("/p.json"));
        auto &container = ProviderContainer::instance();
        // The type is named so that the stored implementation is passed as the interface the
        // provider holds.
        container.overrideWithValue<SponsorStateStore>(sponsorStateStoreProvider,
                                                       std::make_shared<StoredSponsorStateStore>(preferences));
        container.overrideWithValue(sponsorReportApiProvider,
                                    std::make_shared<SponsorReportApi>(_service.url(QStringLiteral("/api/sponsor/event"))));

        QQuickWindow window;
        window.resize(520, 860);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent host(&engine);
        host.setData("import QtQuick\nItem {}", QUrl());
        // The cast gives null if creation failed, which the next check catches. The pointer owns
        // the item, since setParentItem() sets only the visual parent. Being declared after the
        // window and engine, it is destroyed before them.
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(host.create()));
        QVERIFY(root);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(520, 860));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Requests add up over the rows: after "claimed" has sent one, "mute" starts from 1 and
        // must still end at 1.
        const int before = _service.count(QStringLiteral("/api/sponsor/event"));
        // The task finishes only once the dialog is answered, so it is kept here and awaited after
        // choose().
        auto shown = showSponsorDialog(root.get());
        QObject *dialog = nullptr;
        // The dialog is looked up as a QObject child, because a popup is not an item in the visual
        // tree. Its contents are then searched from its contentItem.
        QTRY_VERIFY((dialog = root->findChild<QObject *>(QStringLiteral("sponsor-dialog"))) != nullptr);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QQuickItem *content = dialog->property("contentItem").value<QQuickItem *>();
        QQuickItem *note = findVisual(content, QStringLiteral("sponsor-statistics-note"));
        QVERIFY(note);
        // The note has to name the host of the report address in use, which the override above
        // points at the local service.
        QVERIFY(note->property("text").toString().contains(QStringLiteral("127.0.0.1")));
        // The build has no image of the appreciation code: a plain note says
        // so, and nothing is drawn as a code.
        QQuickItem *codeNote = findVisual(content, QStringLiteral("sponsor-code-note"));
        QVERIFY(codeNote);
        QVERIFY(codeNote->isVisible());
        QCOMPARE(codeNote->property("text").toString(), QStringLiteral("此版本未包含赞赏码图片。"));
        QVERIFY(findVisual(content, QStringLiteral("sponsor-claimed")));
        QVERIFY(findVisual(content, QStringLiteral("sponsor-mute")));
        // The file name does not include the row, so only one row saves a picture. The pause gives
        // the dialog time to be painted.
        if (answer == u"claimed") {
            QTest::qWait(200);
            window.grabWindow().save(test::artifactsDir() + QStringLiteral("/sponsor_dialog.png"));
        }
        // Untyped parameters of QML functions are QVariant, so the argument has to be passed as
        // one for the call to match.
        QMetaObject::invokeMethod(dialog, "choose", Q_ARG(QVariant, answer));
        const std::optional<SponsorDecision> decision = awaitTask(std::move(shown));

        auto store = container.read(sponsorStateStoreProvider);
        // Loads through the provider again, so what is checked is the stored state and not the
        // value the dialog returned.
        const SponsorState state = awaitTask(store->load());
        QVERIFY(state.lastShownAt);
        if (answer == u"claimed") {
            QCOMPARE(decision, std::optional(SponsorDecision::claimed));
            QCOMPARE(state.decision, std::optional(SponsorDecision::claimed));
            QVERIFY(state.reported);
        } else {
            // Muting is no decision: the task yields an empty optional and the store keeps a
            // separate flag, with decision left unset.
            QVERIFY(!decision);
            QVERIFY(state.muted);
            QVERIFY(!state.decision);
        }
        QCOMPARE(_service.count(QStringLiteral("/api/sponsor/event")), before + (sent ? 1 : 0));
        // The container outlives this function, but the temporary directory does not, so the
        // overrides are taken out before the next row.
        container.removeOverride(sponsorStateStoreProvider);
        container.removeOverride(sponsorReportApiProvider);
    }

private:
    FakeUpdateService _service;
};

MORAVINE_TEST_MAIN(TestSponsorDialog)
#include "tst_sponsor_dialog.moc"
