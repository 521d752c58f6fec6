#pragma once
// The end of a search by datagram: the replies are taken for `listenTime`,
// then the socket stops handling them (its connections dropped) and closes.
// The caller owns the socket and keeps it for the whole wait.

#include "core/async/timeout.h"

#include <QUdpSocket>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace moravine {

inline QCoro::Task<void> listenThenClose(QUdpSocket *socket, std::chrono::milliseconds listenTime) {
    auto listen = delay(listenTime);
    co_await std::move(listen);
    socket->disconnect();
    socket->close();
}

}  // namespace moravine
