/*
 * Creates a popup from QML, opens it and suspends the calling coroutine until a DialogCompletion
 * reports an answer. The completion is handed to the popup as an initial property and lives in the
 * coroutine, so it outlasts the wait. The popup's own call to finish and its destruction both end
 * in that object, and the first of them decides the answer.
 */
#include "core/widgets/qml_dialog_runner.h"

#include "core/diagnostics/diag_log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <QCoroSignal>

#include <memory>

namespace moravine {

void DialogCompletion::finish(const QString &answer) {
    // The flag is set before the signal, so a second call, even one made from a slot of finished,
    // changes nothing.
    if (_finished) return;
    _finished = true;
    _answer = answer;
    emit finished(answer);
}

QCoro::Task<QString> runQmlDialog(QQuickItem *host, QString source, QVariantMap properties) {
    return runQmlDialogIn(host ? qmlContext(host) : nullptr, host, std::move(source), std::move(properties));
}

QCoro::Task<QString> runQmlDialogIn(QQmlContext *context, QQuickItem *host, QString source, QVariantMap properties) {
    QQmlEngine *engine = host && context ? context->engine() : nullptr;
    if (!engine) co_return QString();

    auto completion = std::make_shared<DialogCompletion>();
    // The shared pointer owns this object; without the call the QML engine could garbage-collect
    // it.
    QQmlEngine::setObjectOwnership(completion.get(), QQmlEngine::CppOwnership);
    properties.insert(QStringLiteral("completion"), QVariant::fromValue<QObject *>(completion.get()));
    properties.insert(QStringLiteral("parent"), QVariant::fromValue<QObject *>(host));

    QQmlComponent component(engine, QUrl(source));
    QObject *created = component.createWithInitialProperties(properties, context);
    if (!created) {
        DiagLog::warn(QStringLiteral("app"), QStringLiteral("dialog_failed"),
                      {{QStringLiteral("source"), source}, {QStringLiteral("error"), component.errorString()}});
        co_return QString();
    }
    QPointer<QObject> popup = created;
    // As a QObject child of the host, the popup is destroyed with it.
    created->setParent(host);
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    // A popup that goes with its host answers nothing.
    QObject::connect(created, &QObject::destroyed, completion.get(), [c = completion.get()] { c->finish(QString()); });
    QMetaObject::invokeMethod(created, "open");

    // The popup may have finished inside open; its signal would then be past, and waiting for it
    // would never end.
    if (!completion->isFinished()) {
        auto wait = qCoro(completion.get(), &DialogCompletion::finished);
        co_await std::move(wait);
    }
    const QString answer = completion->answer();
    // Deletion is deferred because the answer can come from one of the popup's own handlers, which
    // has to return first.
    if (popup) popup->deleteLater();
    co_return answer;
}

}  // namespace moravine
