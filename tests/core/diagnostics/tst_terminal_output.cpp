// What reaches the terminal: in a quiet run only what is really wrong (a
// fatal or Qt's own critical message), while ordinary events still reach the
// diagnostic log; in a verbose run everything. Checked through the installed
// message handler, the way every message of the process goes.

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/diagnostics/terminal_output.h"
#include "support/test_env.h"

#include <QLoggingCategory>
#include <QtTest>

using namespace moravine;

namespace {

Q_LOGGING_CATEGORY(lcFeature, "moravine.feature")
Q_LOGGING_CATEGORY(lcQtPart, "qt.qpa.xcb")

QStringList g_printed;

void capture(QtMsgType, const QMessageLogContext &, const QString &message) { g_printed << message; }

}  // namespace

class TerminalOutputTest : public QObject {
    Q_OBJECT

    QtMessageHandler _testHandler = nullptr;

private slots:
    void initTestCase() {
        // The redacting handler goes in front of the capture (once per process).
        _testHandler = qInstallMessageHandler(capture);
        installRedactingMessageHandler();
    }
    void cleanupTestCase() { qInstallMessageHandler(_testHandler); }
    void init() { g_printed.clear(); }
    void cleanup() { setTerminalVerbosity(TerminalVerbosity::verbose); }

    void reachesTheTerminal_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("verbose");
        QTest::newRow("debug note") << int(QtDebugMsg) << "default" << false << true;
        QTest::newRow("info") << int(QtInfoMsg) << "default" << false << true;
        QTest::newRow("QML warning (missing cover)") << int(QtWarningMsg) << "qml" << false << true;
        QTest::newRow("diagnostic warning") << int(QtWarningMsg) << "MoravineDiag" << false << true;
        QTest::newRow("diagnostic error (a request failed)") << int(QtCriticalMsg) << "MoravineDiag" << false << true;
        QTest::newRow("a feature's own critical") << int(QtCriticalMsg) << "moravine.feature" << false << true;
        QTest::newRow("Qt's critical (no display)") << int(QtCriticalMsg) << "qt.qpa.xcb" << true << true;
        QTest::newRow("fatal") << int(QtFatalMsg) << "default" << true << true;
    }
    void reachesTheTerminal() {
        QFETCH(int, type);
        QFETCH(QString, category);
        QFETCH(bool, quiet);
        QFETCH(bool, verbose);
        const QByteArray name = category.toUtf8();
        QCOMPARE(reachesTerminal(QtMsgType(type), name.constData(), TerminalVerbosity::quiet), quiet);
        QCOMPARE(reachesTerminal(QtMsgType(type), name.constData(), TerminalVerbosity::verbose), verbose);
    }

    void aQuietRunPrintsOnlyWhatIsWrong() {
        setTerminalVerbosity(TerminalVerbosity::quiet);
        qDebug("liquid glass: shader ready");
        qWarning("QQuickImage: no artwork");
        qCCritical(lcFeature) << "feature note";
        DiagLog::error(QStringLiteral("network"), QStringLiteral("request_failed"), {{QStringLiteral("status"), 404}},
                       QStringLiteral("HttpFailure [badResponse]: GET /x status 404"));
        qCCritical(lcQtPart) << "could not connect to display";
        QCOMPARE(g_printed, QStringList{QStringLiteral("could not connect to display")});
        // The failed request is still in the diagnostic log.
        QVERIFY(DiagLog::exportText().contains(QLatin1String("action=request_failed")));
    }

    void aVerboseRunPrintsEverything() {
        setTerminalVerbosity(TerminalVerbosity::verbose);
        qDebug("liquid glass: shader ready");
        qWarning("QQuickImage: no artwork");
        DiagLog::warn(QStringLiteral("artwork"), QStringLiteral("missing"));
        QCOMPARE(g_printed.size(), 3);
        QVERIFY(g_printed.at(2).contains(QLatin1String("action=missing")));
        // The app's debug categories are on.
        QVERIFY(lcFeature().isDebugEnabled());
    }
};

MORAVINE_TEST_CORE_MAIN(TerminalOutputTest)
#include "tst_terminal_output.moc"
