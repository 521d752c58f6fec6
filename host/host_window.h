#pragma once
// The host's main window: a Qt Quick view that the app library fills, the
// messenger pair between the two, and the plug-in registry on the host end.

#include "embedding/binary_messenger.h"
#include "embedding/plugin_registry.h"

#include <QObject>
#include <QQuickView>
#include <QRect>
#include <memory>
#include <vector>

namespace moravine {

class MainHostWindow : public QQuickView {
    Q_OBJECT
public:
    // The frame the window opens with (the app's view does not resize it),
    // where the screen has room for it.
    static constexpr int kInitialWidth = 1200;
    static constexpr int kInitialHeight = 780;

    // The first frame on a screen with that available area: the usual size,
    // made smaller where the screen is, centred on it. An empty area (no
    // screen known) gives the usual size at the origin.
    static QRect initialGeometry(const QRect &available);

    MainHostWindow();
    ~MainHostWindow() override;

    PluginRegistry &pluginRegistry() { return *_registry; }
    BinaryMessenger &hostMessenger() { return *_hostMessenger; }
    BinaryMessenger &appMessenger() { return *_appMessenger; }

    // The host's own plug-ins, in creation order; they live as long as the
    // window (for the program: until it ends).
    const std::vector<std::unique_ptr<QObject>> &nativePlugins() const { return _nativePlugins; }

protected:
    bool event(QEvent *event) override;

private:
    struct Start;
    static Start _prepareStart();
    explicit MainHostWindow(Start &&start);

    std::unique_ptr<BinaryMessenger> _appMessenger;
    std::unique_ptr<BinaryMessenger> _hostMessenger;
    std::unique_ptr<PluginRegistry> _registry;
    std::vector<std::unique_ptr<QObject>> _nativePlugins;
};

// Registers the host's plug-ins on `registry`, in a fixed order.
void registerGeneratedPlugins(PluginRegistry &registry);

}  // namespace moravine
