// The demo tour a newcomer takes: the stand-alone demo server
// (`moravine-fake-server --demo`, as `scripts/run --demo` starts it), the
// demo account signed in, then every screen of the screen walk (each route
// and the sheets its named controls open). The tour must stay quiet: a QML
// warning fails it (as in every QML test), and so does any line the
// diagnostic log writes at error level.

#include "core/diagnostics/diag_log.h"
#include "l10n/app_localizations.h"
#include "support/test_env.h"
#include "ui/screen_walk.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace moravine::test::walk;

namespace {

constexpr int kWaitMs = 30000;

// A running moravine-fake-server process (built beside the tests).
class DemoProcess {
public:
    explicit DemoProcess(const QStringList &arguments) {
        _process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/moravine-fake-server"), arguments);
    }
    ~DemoProcess() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        _process.waitForFinished(kWaitMs);
    }
    // The base URL it printed first; empty when it did not start.
    QUrl waitForUrl() {
        if (!_process.waitForStarted(kWaitMs)) return {};
        (void)QTest::qWaitFor([&] { return _process.canReadLine() || _process.state() != QProcess::Running; }, kWaitMs);
        return QUrl(QString::fromUtf8(_process.readLine()).trimmed());
    }

private:
    QProcess _process;
};

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Keeps every line of the diagnostic log.
class LineRecorder : public DiagLogSink {
public:
    explicit LineRecorder(std::shared_ptr<QStringList> lines) : _lines(std::move(lines)) {}
    void add(const QString &line) override { _lines->append(line); }
    QString previousSessionText() const override { return {}; }
    bool truncated() const override { return false; }

private:
    std::shared_ptr<QStringList> _lines;
};

}  // namespace

class DemoTourTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() { DiagLog::setSink(nullptr); }

    void tourStaysQuiet() {
        QTemporaryDir dir;
        DemoProcess server({QStringLiteral("--demo"), QStringLiteral("--port"), QString::number(freePort()),
                            QStringLiteral("--state"), dir.filePath(QStringLiteral("demo.json"))});
        const QUrl base = server.waitForUrl();
        QVERIFY2(base.isValid() && base.host() == QStringLiteral("127.0.0.1"), qPrintable(base.toString()));

        auto lines = std::make_shared<QStringList>();
        DiagLog::setSink(std::make_unique<LineRecorder>(lines));
        RouterScene scene(base);
        QVERIFY(signInForWalk(scene, true));
        QVERIFY(scene.show(1400, 900));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));

        ScreenWalk walk(scene);
        QStringList errors;
        qsizetype seen = 0;
        walk.run([](int, const RouteDefinition &) { return true; }, [&](const ScreenWalk::Stop &stop) {
            for (; seen < lines->size(); ++seen)
                if (lines->at(seen).contains(QLatin1String("[ERROR]")))
                    errors << stop.screen + QStringLiteral(": ") + lines->at(seen);
        });
        for (; seen < lines->size(); ++seen)
            if (lines->at(seen).contains(QLatin1String("[ERROR]"))) errors << QStringLiteral("(end): ") + lines->at(seen);
        qInfo().noquote() << walk.locations.size() << "routes and" << walk.sheets.size() << "sheets toured";
        QVERIFY2(walk.locations.size() >= 20, qPrintable(walk.locations.join(u' ')));
        // The recorder hears the log (the tour writes lines below error level).
        QVERIFY(!lines->isEmpty());
        QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(u'\n')));
        QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("%1 error line(s) on the tour:\n").arg(errors.size()) +
                                              errors.join(u'\n')));
    }
};

MORAVINE_TEST_MAIN(DemoTourTest)
#include "tst_demo_tour.moc"
