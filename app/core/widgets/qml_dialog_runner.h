#pragma once
// Shows a QML popup (a Dialog) over a view from C++ and waits until it
// closes.
//
//   auto run = runQmlDialog(host, QStringLiteral("qrc:/qt/qml/Moravine/.../MyDialog.qml"), {{"model", ...}});
//   const QString answer = co_await std::move(run);
//
// The popup gets a `completion` property (a DialogCompletion) and calls
// `completion.finish(answer)` when it closes; the answer is empty when it
// was closed without one, when it could not be created, or when the host
// view went away. The popup is deleted afterwards.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlContext;
class QQuickItem;

namespace moravine {

class DialogCompletion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void finish(const QString &answer);
    bool isFinished() const { return _finished; }
    const QString &answer() const { return _answer; }

Q_SIGNALS:
    void finished(const QString &answer);

private:
    bool _finished = false;
    QString _answer;
};

QCoro::Task<QString> runQmlDialog(QQuickItem *host, QString source, QVariantMap properties);

// The same, with the popup made in `context` instead of the host's own (a
// page over a window's content made in the context of the view that asked).
QCoro::Task<QString> runQmlDialogIn(QQmlContext *context, QQuickItem *host, QString source, QVariantMap properties);

}  // namespace moravine
