#pragma once
// Named method channels over a BinaryMessenger: a call is a method name with
// arguments; the reply is a value, an error (code, message, details) or "not
// implemented" (also what an unknown channel answers).

#include "embedding/binary_messenger.h"
#include "embedding/standard_message_codec.h"

#include <QCborValue>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

// The other side answered with an error reply.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QCborValue details = {});
    QString code;
    QString message;
    QCborValue details;
};

// The other side has no handler for the channel, or not for the method.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString &what);
};

// The answer to one incoming call; copyable, answers at most once. A result
// dropped without an answer replies "not implemented".
class MethodResult {
public:
    explicit MethodResult(BinaryMessenger::Responder respond);
    void success(const QCborValue &value = {}) const;
    void error(const QString &code, const QString &message = {},
               const QCborValue &details = {}) const;
    void notImplemented() const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall &call, MethodResult result)>;
    using ResponseCallback = std::function<void(const MethodResponse &)>;

    MethodChannel(QString name, BinaryMessenger *messenger);

    const QString &name() const { return _name; }
    BinaryMessenger *messenger() const { return _messenger; }

    // Callback form: `done` receives the decoded response (or an error with
    // code "codec_error" when the reply could not be decoded).
    void invokeMethod(const QString &method, const QCborValue &arguments,
                      ResponseCallback done = {}) const;

    // Awaitable form: returns the success value, throws PlatformException or
    // MissingPluginException.
    QCoro::Task<QCborValue> invoke(QString method, QCborValue arguments = {}) const;

    // A handler that throws answers with an error reply (code "error").
    // An empty handler removes it.
    void setMethodCallHandler(Handler handler) const;

private:
    QString _name;
    BinaryMessenger *_messenger;
};

}  // namespace moravine
