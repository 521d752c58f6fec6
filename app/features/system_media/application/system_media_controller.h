#pragma once
// The system media controls (MPRIS on Linux): created the first time
// SystemMediaHost is shown, then kept for the rest of the run. Until they are
// built the provider holds a placeholder that does nothing (and reports once
// that it is unbound).

#include "core/providers/provider.h"

#include <QObject>

namespace moravine {

class SystemMediaController : public QObject {
    Q_OBJECT
public:
    ~SystemMediaController() override = default;
};

extern const Provider<SystemMediaController> systemMediaControllerProvider;

}  // namespace moravine
