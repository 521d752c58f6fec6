#pragma once
// Another process's CPU time, for benches that measure a program beside
// the app (the mpv program against the app's player).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

// The CPU seconds process `pid` has used (its threads and its waited-for
// children), from /proc; -1 when it cannot be read.
inline double otherProcessCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name (which is in parentheses).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15) return -1;
    double sum = 0;
    for (int i = 11; i <= 14; ++i) sum += fields.at(i).toDouble();  // utime stime cutime cstime
    return sum / double(sysconf(_SC_CLK_TCK));
}
