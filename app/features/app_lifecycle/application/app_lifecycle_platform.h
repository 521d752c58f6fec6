#pragma once
// Sending the application to the background. The back-exit guard holds one
// constant instance; this build has only the unsupported form, whose
// moveTaskToBack() completes at once and does nothing.

#include <QCoroTask>

namespace moravine {

class AppLifecyclePlatform {
public:
    virtual ~AppLifecyclePlatform() = default;
    virtual QCoro::Task<void> moveTaskToBack() = 0;
};

class UnsupportedAppLifecyclePlatform final : public AppLifecyclePlatform {
public:
    QCoro::Task<void> moveTaskToBack() override;
};

}  // namespace moravine
