#pragma once
// Profiling one state's window of the render bench with perf: either perf
// started around that window by the bench itself (BENCH_PERF_STATE), or a
// perf started by hand told through its control fifo (BENCH_PERF_CTL).

#include "render_bench_case.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <sys/types.h>

// BENCH_PERF_CTL=<fifo>: "enable" / "disable" written to a perf control
// fifo around the window of one state (BENCH_PERF_STEP: floor, visible,
// lyrics, covered or minimised; the default covered), to profile only that state:
//   mkfifo ctl ack
//   perf record -g -D -1 --control=fifo:ctl,ack -- env BENCH_PERF_CTL=ctl bench_player_render --size 1000 --window-ms 30000
inline void perfControl(const QString &state, const char *command) {
    const QByteArray path = qgetenv("BENCH_PERF_CTL");
    if (path.isEmpty()) return;
    const QString chosen = qEnvironmentVariable("BENCH_PERF_STEP", QStringLiteral("covered"));
    if (chosen != state) return;
    QFile fifo(QString::fromLocal8Bit(path));
    if (fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fifo.write(QByteArray(command) + '\n');
}

// perf record of this process for one state's window (BENCH_PERF_STATE),
// stopped as perf is stopped by hand (SIGINT), so that it writes its file.
class PerfRecord {
public:
    explicit PerfRecord(const QString &state) {
        if (!qEnvironmentVariable("BENCH_PERF_STATE").split(QLatin1Char(',')).contains(state)) return;
        const QString out = qEnvironmentVariable("BENCH_PERF_DIR", QStringLiteral(".")) +
                            QStringLiteral("/perf-%1-%2.data").arg(state).arg(benchSize);
        _perf.setProcessChannelMode(QProcess::ForwardedChannels);
        _perf.start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("-q"),
                                             QStringLiteral("-o"), out, QStringLiteral("-p"),
                                             QString::number(QCoreApplication::applicationPid())});
        if (_perf.waitForStarted(5000)) render_bench::runFor(300);
    }
    void finish() {
        if (_perf.state() == QProcess::NotRunning) return;
        ::kill(pid_t(_perf.processId()), SIGINT);
        if (!_perf.waitForFinished(30000)) _perf.kill();
    }
    ~PerfRecord() { finish(); }
    static inline int benchSize = 0;

private:
    QProcess _perf;
};

