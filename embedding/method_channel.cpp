/*
 * Turns method calls into byte messages and their replies back into values or errors. A caller's
 * arguments are encoded and sent through the messenger, and the reply is decoded for a callback;
 * the awaitable form wraps that callback and throws on failure. On the receiving side a message is
 * decoded and handed to the handler with a result whose copies share one state, so the first
 * answer wins whichever copy gives it. The messenger is a borrowed pointer and must outlive its
 * use here.
 */
#include "embedding/method_channel.h"

#include <QObject>
#include <qcoro/qcorosignal.h>

namespace moravine {

// The base is initialised first, so its text is built before c and m are moved into the members:
// code "io" and message "disk full" make what() "io: disk full".
PlatformException::PlatformException(QString c, QString m, QCborValue d)
    : std::runtime_error(QStringLiteral("%1: %2").arg(c, m).toStdString()),
      code(std::move(c)),
      message(std::move(m)),
      details(std::move(d)) {}

MissingPluginException::MissingPluginException(const QString &what)
    : std::runtime_error(what.toStdString()) {}

struct MethodResult::State {
    BinaryMessenger::Responder respond;
    bool answered = false;
    // Runs when the last copy of the result goes; the caller reads the empty bytes as not
    // implemented.
    ~State() {
        if (!answered && respond) respond(QByteArray());
    }
    void send(QByteArray bytes) {
        if (answered) return;
        // Set before responding, so that a call back into this result finds it answered.
        answered = true;
        if (respond) respond(std::move(bytes));
    }
};

MethodResult::MethodResult(BinaryMessenger::Responder respond)
    : _state(std::make_shared<State>()) {
    _state->respond = std::move(respond);
}

void MethodResult::success(const QCborValue &value) const {
    QByteArray bytes;
    try {
        bytes = StandardMethodCodec::encodeSuccessEnvelope(value);
    } catch (const CodecError &e) {
        // A value the codec refuses becomes an error reply, so the caller still hears back.
        bytes = StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("codec_error"),
                                                         QString::fromUtf8(e.what()));
    }
    _state->send(bytes);
}

void MethodResult::error(const QString &code, const QString &message,
                         const QCborValue &details) const {
    QByteArray bytes;
    try {
        bytes = StandardMethodCodec::encodeErrorEnvelope(code, message, details);
    } catch (const CodecError &) {
        // Only the details can be refused, the rest being plain text, so they are dropped and the
        // code and message still go out.
        bytes = StandardMethodCodec::encodeErrorEnvelope(code, message);
    }
    _state->send(bytes);
}

void MethodResult::notImplemented() const { _state->send(QByteArray()); }

bool MethodResult::answered() const { return _state->answered; }

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : _name(std::move(name)), _messenger(messenger) {}

void MethodChannel::invokeMethod(const QString &method, const QCborValue &arguments,
                                 ResponseCallback done) const {
    // Arguments the codec refuses throw CodecError out of this call, before anything is sent.
    const QByteArray message = StandardMethodCodec::encodeMethodCall({method, arguments});
    _messenger->send(_name, message, [done](std::optional<QByteArray> reply) {
        if (!done) return;
        // No reply means the channel has no handler, empty bytes that the call was not
        // implemented; both give the same response.
        if (!reply || reply->isEmpty()) {
            done(MethodResponse{});
            return;
        }
        try {
            done(StandardMethodCodec::decodeEnvelope(*reply));
        } catch (const CodecError &e) {
            MethodResponse r;
            r.kind = MethodResponse::Kind::error;
            r.code = QStringLiteral("codec_error");
            r.message = QString::fromUtf8(e.what());
            done(r);
        }
    });
}

namespace {
// Carries one response from the callback into the awaiting coroutine.
class ResponseSlot : public QObject {
    Q_OBJECT
public:
    MethodResponse response;
    bool done = false;
Q_SIGNALS:
    void arrived();
};
}  // namespace

QCoro::Task<QCborValue> MethodChannel::invoke(QString method, QCborValue arguments) const {
    auto slot = std::make_shared<ResponseSlot>();
    // Copied because nothing after the wait may rely on the channel object still existing.
    const QString channelName = _name;
    invokeMethod(method, arguments, [slot](const MethodResponse &r) {
        slot->response = r;
        slot->done = true;
        Q_EMIT slot->arrived();
    });
    // A response that came during invokeMethod has already emitted its signal, and waiting for it
    // now would never end.
    if (!slot->done) {
        auto arrived = qCoro(slot.get(), &ResponseSlot::arrived);
        co_await std::move(arrived);
    }

    const MethodResponse &r = slot->response;
    switch (r.kind) {
    case MethodResponse::Kind::success:
        co_return r.value;
    case MethodResponse::Kind::error:
        throw PlatformException(r.code, r.message, r.details);
    case MethodResponse::Kind::notImplemented:
        break;
    }
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channelName));
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray &message,
                                              BinaryMessenger::Responder respond) {
            // The handler may keep its copy and answer later: this one going out of scope replies
            // only if it was the last.
            MethodResult result(std::move(respond));
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError &e) {
                result.error(QStringLiteral("codec_error"), QString::fromUtf8(e.what()));
                return;
            }
            // A throw after the handler has answered changes nothing, since the first answer
            // stands.
            try {
                handler(call, result);
            } catch (const PlatformException &e) {
                result.error(e.code, e.message, e.details);
            } catch (const std::exception &e) {
                result.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
            } catch (...) {
                result.error(QStringLiteral("error"), QStringLiteral("unknown failure"));
            }
        });
}

}  // namespace moravine

#include "method_channel.moc"
