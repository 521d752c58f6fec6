#include "embedding/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace moravine {

BinaryMessenger::BinaryMessenger(QString name) : _name(std::move(name)) {}

BinaryMessenger::~BinaryMessenger() = default;

std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>>
BinaryMessenger::createPair(const QString &firstName, const QString &secondName) {
    std::unique_ptr<BinaryMessenger> a(new BinaryMessenger(firstName));
    std::unique_ptr<BinaryMessenger> b(new BinaryMessenger(secondName));
    a->_peer = b.get();
    b->_peer = a.get();
    return {std::move(a), std::move(b)};
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply) {
    QPointer<BinaryMessenger> peer = _peer;
    QPointer<BinaryMessenger> self = this;
    // Replies are delivered back on this side's event loop, and dropped when
    // this end is gone.
    BinaryReply guardedReply;
    if (reply) {
        guardedReply = [self, reply = std::move(reply)](std::optional<QByteArray> bytes) {
            if (!self) return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, reply, bytes = std::move(bytes)]() {
                    if (self) reply(bytes);
                },
                Qt::QueuedConnection);
        };
    }
    if (!peer) {
        if (guardedReply) guardedReply(std::nullopt);
        return;
    }
    // Queued on the application object rather than on the peer: an event
    // queued on the peer would vanish with it, leaving the caller waiting for
    // a reply forever. A peer gone by delivery time answers "no handler".
    QObject *context = QCoreApplication::instance();
    if (!context) context = this;
    QMetaObject::invokeMethod(
        context,
        [peer, channel, message, guardedReply]() {
            if (peer)
                peer->deliver(channel, message, guardedReply);
            else if (guardedReply)
                guardedReply(std::nullopt);
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message,
                              BinaryReply reply) {
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd()) {
        if (reply) reply(std::nullopt);
        return;
    }
    // Copy: the handler may replace itself while it runs.
    const Handler handler = it.value();
    auto answered = std::make_shared<bool>(false);
    handler(message, [reply, answered](std::optional<QByteArray> bytes) {
        if (*answered) return;  // a reply is sent once
        *answered = true;
        if (reply) reply(std::move(bytes));
    });
}

void BinaryMessenger::setMessageHandler(const QString &channel, Handler handler) {
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

}  // namespace moravine
