#pragma once
// A real UPnP renderer (gmediarender) for tests, inside network namespaces
// so that nothing reaches the real network:
//
//   the test  10.77.0.2 (mvt0) <-- veth --> (mvr0) 10.77.0.1  the devices
//
// enterOwnNetworkNamespace() must run first thing in main(), before Qt
// starts any thread: from then on the test process sees only a network of
// its own (loopback, down until setUp()). setUp() makes a second namespace
// for the devices, named after the process, and joins the two; the
// destructor stops what was started there and removes it. Where namespaces
// cannot be made (no root, no `ip`) or a program is missing, setUp() answers
// why, for QSKIP.

#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace moravine::test {

// Moves this process into a new network namespace; empty on success, else
// the reason it could not.
QString enterOwnNetworkNamespace();

class RendererNamespace {
public:
    static inline const QString testAddress = QStringLiteral("10.77.0.2");
    static inline const QString deviceAddress = QStringLiteral("10.77.0.1");
    static constexpr quint16 rendererPort = 49494;

    RendererNamespace() = default;
    ~RendererNamespace();
    RendererNamespace(const RendererNamespace &) = delete;
    RendererNamespace &operator=(const RendererNamespace &) = delete;

    // `ownNamespaceError` is what enterOwnNetworkNamespace() answered. Empty
    // on success, else why the renderer cannot be had here.
    QString setUp(const QString &ownNamespaceError, const QStringList &programs = {QStringLiteral("gmediarender")});

    // Starts a program in the devices' namespace (ended after 280 s at the
    // latest, should the test die).
    QProcess &start(const QStringList &command);
    // Starts gmediarender on the device side (audio and video into synced
    // fake sinks) and waits until it is ready; false with its log on failure.
    bool startRenderer(const QString &uuid, const QString &friendlyName, QString *log);
    QString rendererDescriptionUrl() const;

    const QString &deviceNamespace() const { return _deviceNamespace; }

private:
    QString _deviceNamespace;
    std::vector<std::unique_ptr<QProcess>> _processes;
};

}  // namespace moravine::test
