#pragma once
// Byte messages on named channels between the two sides of the embedding
// (the app library and the host program). A messenger is one side's end of
// a connected pair: send() delivers to the peer's handler for that channel,
// and the handler's reply comes back to the sender. Delivery and replies are
// queued on the event loop, never re-entrant.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace moravine {

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    // nullopt: nobody on the other side handles the channel.
    using BinaryReply = std::function<void(std::optional<QByteArray>)>;
    using Responder = std::function<void(std::optional<QByteArray>)>;
    using Handler = std::function<void(const QByteArray &message, Responder respond)>;

    // Two connected ends: what one sends, the other's handlers receive.
    static std::pair<std::unique_ptr<BinaryMessenger>, std::unique_ptr<BinaryMessenger>>
    createPair(const QString &firstName = QStringLiteral("app"),
               const QString &secondName = QStringLiteral("host"));

    ~BinaryMessenger() override;

    QString name() const { return _name; }

    void send(const QString &channel, const QByteArray &message, BinaryReply reply = {});
    // An empty handler removes the channel's handler.
    void setMessageHandler(const QString &channel, Handler handler);
    bool hasHandler(const QString &channel) const { return _handlers.contains(channel); }

private:
    explicit BinaryMessenger(QString name);
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    QString _name;
    QPointer<BinaryMessenger> _peer;
    QHash<QString, Handler> _handlers;
};

}  // namespace moravine
