/*
 * Drives the `ip` command to build the two joined networks and to run programs on the device side.
 * setUp() has to succeed before start(), which needs the namespace's name, and startRenderer()
 * builds on start(). The object owns the processes and remembers the namespace as soon as it
 * exists, so the destructor can undo a set-up that stopped halfway.
 */
#include "support/renderer_namespace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sched.h>

namespace moravine::test {

namespace {

// Runs `ip` to its end, for 10 seconds at most, and answers success with the trimmed error output.
// The exit code counts only after a normal exit. When `ip` cannot be started the text is empty.
std::pair<bool, QString> run(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    const bool finished = process.waitForFinished(10000);
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {ok, QString::fromLocal8Bit(process.readAllStandardError()).trimmed()};
}

bool installed(const QString &program) {
    // The sbin folders are often not in an ordinary user's PATH, yet `ip` may live there.
    return !QStandardPaths::findExecutable(program).isEmpty() ||
           !QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty();
}

}  // namespace

QString enterOwnNetworkNamespace() {
    // unshare() moves the calling thread alone. Threads started later inherit the new namespace,
    // while those already running would stay in the old one.
    if (unshare(CLONE_NEWNET) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

RendererNamespace::~RendererNamespace() {
    // Programs stop before the namespace is deleted, since a process still inside would keep it
    // alive after its name is gone.
    for (const auto &process : _processes) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();  // timeout passes it on
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    _processes.clear();
    // The name is empty when setUp() never got as far as adding the namespace.
    if (!_deviceNamespace.isEmpty()) run({QStringLiteral("netns"), QStringLiteral("del"), _deviceNamespace});
}

QString RendererNamespace::setUp(const QString &ownNamespaceError, const QStringList &programs) {
    // Checked first, because without a namespace of its own the process would change the host's
    // network with the commands below.
    if (!ownNamespaceError.isEmpty()) return QStringLiteral("no network namespace of its own: ") + ownNamespaceError;
    for (const QString &program : QStringList{QStringLiteral("ip"), QStringLiteral("timeout")} + programs)
        if (!installed(program)) return program + QStringLiteral(" is not installed (scripts/install-deps)");
    // The process id keeps test programs running side by side apart: process 4321 gets
    // moravine-cast-4321.
    const QString ns = QStringLiteral("moravine-cast-%1").arg(QCoreApplication::applicationPid());
    const auto [added, why] = run({QStringLiteral("netns"), QStringLiteral("add"), ns});
    if (!added) return QStringLiteral("network namespaces cannot be made here: ") + why;
    // Stored before the wiring, so the destructor removes the namespace even if a step below
    // fails.
    _deviceNamespace = ns;
    // The order matters: the link must exist before its ends get addresses. The far end is created
    // straight inside the device namespace, and `-n` runs a command there. With /24 both addresses
    // share a subnet and need no extra route. Multicast is on because UPnP discovery uses it.
    const QList<QStringList> steps{
        {"link", "set", "lo", "up"},
        {"link", "add", "mvt0", "type", "veth", "peer", "name", "mvr0", "netns", ns},
        {"addr", "add", testAddress + "/24", "dev", "mvt0"},
        {"link", "set", "mvt0", "multicast", "on", "up"},
        {"-n", ns, "link", "set", "lo", "up"},
        {"-n", ns, "addr", "add", deviceAddress + "/24", "dev", "mvr0"},
        {"-n", ns, "link", "set", "mvr0", "multicast", "on", "up"},
    };
    // The first failure ends the set-up. Its FAIL: prefix tells it apart from the reasons above,
    // which are grounds for a skip.
    for (const QStringList &arguments : steps) {
        const auto [ok, error] = run(arguments);
        // Namespaces exist but cannot be wired: that is a fault of the set-up, not a skip.
        if (!ok) return QStringLiteral("FAIL: ip ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") + error;
    }
    return {};
}

// Returns without waiting for the program to start. Both output channels are merged, so one read
// gets everything.
QProcess &RendererNamespace::start(const QStringList &command) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), _deviceNamespace,
                                                     QStringLiteral("timeout"), QStringLiteral("280")} +
                                             command);
    // The vector holds pointers, so the returned reference stays valid when later starts make it
    // grow.
    _processes.push_back(std::move(process));
    return *_processes.back();
}

bool RendererNamespace::startRenderer(const QString &uuid, const QString &friendlyName, QString *log) {
    // The log goes to stdout because the loop below looks there for the ready message. With
    // sync=true the sinks consume media at clock speed, so playback takes its real time.
    QProcess &renderer = start({QStringLiteral("gmediarender"), QStringLiteral("-I"), QStringLiteral("mvr0"),
                                QStringLiteral("-p"), QString::number(rendererPort), QStringLiteral("-u"), uuid,
                                QStringLiteral("-f"), friendlyName, QStringLiteral("--gstout-audiopipe"),
                                QStringLiteral("fakesink sync=true"), QStringLiteral("--gstout-videopipe"),
                                QStringLiteral("fakesink sync=true"), QStringLiteral("--logfile"), QStringLiteral("stdout")});
    // Output is collected across reads, as the message may arrive in pieces.
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        output += renderer.readAll();
        if (output.contains("Ready for rendering")) return true;
        if (renderer.state() == QProcess::NotRunning) break;
        // qWait() runs the event loop, which lets the process's output and state changes come in.
        QTest::qWait(100);
    }
    // Filled on failure only; after a success the caller's string is untouched.
    if (log) *log = QString::fromLocal8Bit(output);
    return false;
}

QString RendererNamespace::rendererDescriptionUrl() const {
    return QStringLiteral("http://%1:%2/description.xml").arg(deviceAddress).arg(rendererPort);
}

}  // namespace moravine::test
