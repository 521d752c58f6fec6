#pragma once
// A UDP peer on 127.0.0.1 that stands in for a discovery group or a probed
// host: it records every datagram it gets and sends back to its sender the
// datagrams its answer gives.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>
#include <QtGlobal>

#include <functional>
#include <utility>

namespace moravine::test {

class UdpResponder {
public:
    using Answer = std::function<QList<QByteArray>(const QByteArray &request)>;

    explicit UdpResponder(Answer answer) : _answer(std::move(answer)) {
        if (!_socket.bind(QHostAddress(QHostAddress::LocalHost), 0)) qFatal("UDP responder cannot bind");
        QObject::connect(&_socket, &QUdpSocket::readyRead, &_socket, [this] {
            while (_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = _socket.receiveDatagram();
                received << datagram.data();
                for (const QByteArray &reply : _answer(datagram.data()))
                    _socket.writeDatagram(reply, datagram.senderAddress(), datagram.senderPort());
            }
        });
    }
    quint16 port() const { return _socket.localPort(); }
    QList<QByteArray> received;

private:
    Answer _answer;
    QUdpSocket _socket;
};

}  // namespace moravine::test
