#pragma once
// BENCH_WAKEUPS=covered (or another state): the events the GUI thread
// handles during that state's window, counted per kind and receiver (a
// timer by the class and name of the object it belongs to), printed on
// stderr as "WAKEUPS <state> <count> <kind> <receiver>", most first. Tells
// which timers and queued calls wake the event loop while nothing is drawn.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

class WakeupCensus : public QObject {
public:
    explicit WakeupCensus(const QString &state) : _state(state) {
        if (!qEnvironmentVariable("BENCH_WAKEUPS").split(QLatin1Char(',')).contains(state)) return;
        _on = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WakeupCensus() override { finish(); }
    void finish() {
        if (!_on) return;
        _on = false;
        QCoreApplication::instance()->removeEventFilter(this);
        std::vector<std::pair<int, QString>> rows;
        for (const auto &[key, count] : _counts) rows.emplace_back(count, key);
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[count, key] : rows)
            std::fprintf(stderr, "WAKEUPS %s %d %s\n", qPrintable(_state), count, qPrintable(key));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Timer || type == QEvent::MetaCall || type == QEvent::SockAct || type == QEvent::UpdateRequest ||
            type == QEvent::DeferredDelete || type == QEvent::User || type > QEvent::User) {
            const QObject *owner = type == QEvent::Timer && watched->parent() &&
                                           QLatin1String(watched->metaObject()->className()) == QLatin1String("QTimer")
                                       ? watched->parent()
                                       : watched;
            const QString key = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)) +
                                QLatin1Char(' ') + QLatin1String(watched->metaObject()->className()) +
                                (owner != watched ? QStringLiteral(" in ") + QLatin1String(owner->metaObject()->className())
                                                  : QString()) +
                                (owner->objectName().isEmpty() ? QString() : QLatin1Char(' ') + owner->objectName()) +
                                timerShape(type == QEvent::Timer ? qobject_cast<const QTimer *>(watched) : nullptr);
            ++_counts[key];
        }
        return false;
    }

private:
    // A timer told apart by its interval and kind (most have no name).
    static QString timerShape(const QTimer *timer) {
        if (!timer) return {};
        return QStringLiteral(" every %1 ms%2").arg(timer->interval()).arg(timer->isSingleShot() ? QStringLiteral(" (once)") : QString());
    }
    QString _state;
    bool _on = false;
    std::map<QString, int> _counts;
};
