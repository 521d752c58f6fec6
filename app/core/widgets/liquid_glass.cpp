/*
 * Gives access through one QObject to the glass shader's loader and to the functions that compute
 * glass optics, card styles and decorations. It holds no state of its own here: calls are passed
 * on, and the loader's change signal is re-emitted as shaderChanged.
 */
#include "core/widgets/liquid_glass.h"

#include "core/widgets/liquid_glass_shader.h"

namespace moravine {

namespace {
QCoro::Task<void> preloadQuietly() {
    // Failures are recorded by the loader itself.
    auto preload = LiquidGlassShader::preload();
    co_await std::move(preload);
}
}  // namespace

LiquidGlass::LiquidGlass(QObject *parent) : QObject(parent) {
    // The cast to the concrete notifier type is what lets connect() take the signal as a member
    // pointer. With this object as receiver, the connection ends when it is destroyed.
    connect(static_cast<LiquidGlassShaderNotifier *>(LiquidGlassShader::notifier()),
            &LiquidGlassShaderNotifier::changed, this, &LiquidGlass::shaderChanged);
}

bool LiquidGlass::shaderLoaded() const { return LiquidGlassShader::isLoaded(); }
QUrl LiquidGlass::shaderProgram() const { return LiquidGlassShader::create(); }

LiquidGlassOptics LiquidGlass::optics(bool isDark, bool dense) const {
    return LiquidGlassOptics::resolve(isDark, dense);
}

PlayerCardStyle LiquidGlass::cardStyle(bool isDark, bool dense, bool liquidGlass) const {
    return PlayerCardStyle::resolve(isDark, dense, liquidGlass);
}

BoxDecoration LiquidGlass::shadowDecoration(bool isDark, qreal radius) const {
    return liquidGlassShadowDecoration(isDark, radius);
}

BoxDecoration LiquidGlass::cardDecoration(bool glassEnabled, bool isDark) const {
    return liquidGlassCardDecoration(glassEnabled, isDark);
}

bool LiquidGlass::shaderSupported(int graphicsApi) const { return LiquidGlassShader::isSupportedFor(graphicsApi); }

void LiquidGlass::preloadShader() {
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on without
    // a holder.
    if (!LiquidGlassShader::isLoaded()) preloadQuietly();
}

void LiquidGlass::recordShaderFailure(const QString &error) { LiquidGlassShader::recordFailure(error); }

bool LiquidGlass::configureShader(QObject *shader, const LiquidGlassOptics &optics, qreal width, qreal height,
                                  qreal devicePixelRatio) const {
    return configureLiquidGlassShader(shader, optics, QSizeF(width, height), devicePixelRatio);
}

qreal LiquidGlass::uniformRadius(qreal radius, qreal width, qreal height) const {
    // One radius stands for all four corners.
    return liquidGlassUniformRadius(radius, radius, radius, radius, QSizeF(width, height));
}

bool LiquidGlass::contains(QQuickItem *ancestor, QQuickItem *item) const {
    if (!ancestor || !item) return false;
    // An item counts as containing itself, which isAncestorOf() alone would deny.
    return ancestor == item || ancestor->isAncestorOf(item);
}

}  // namespace moravine
