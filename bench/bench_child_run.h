#pragma once
// A bench's measuring run as a child process of its own: started with the
// given arguments, and what it prints on its "RESULT key=value ..." lines
// read back as figures.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>

inline std::map<QString, QString> runBenchChild(const QString &program, const QStringList &arguments, int size) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    std::map<QString, QString> values;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %d-track run failed\n", size);
        return values;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT ")) continue;
        for (const QByteArray &pair : line.mid(7).split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0) values[QString::fromUtf8(pair.left(eq))] = QString::fromUtf8(pair.mid(eq + 1));
        }
    }
    return values;
}
