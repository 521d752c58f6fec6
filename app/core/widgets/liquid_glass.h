#pragma once
// What the glass components in QML ask of C++: optics, card styles and
// decorations, the shader program and its uniforms.

#include "core/widgets/box_decoration.h"
#include "core/widgets/liquid_glass_optics.h"
#include "core/widgets/player_card_style.h"

#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LiquidGlass : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shaderLoaded READ shaderLoaded NOTIFY shaderChanged)
    Q_PROPERTY(QUrl shaderProgram READ shaderProgram NOTIFY shaderChanged)

public:
    explicit LiquidGlass(QObject *parent = nullptr);

    bool shaderLoaded() const;
    QUrl shaderProgram() const;

    Q_INVOKABLE moravine::LiquidGlassOptics optics(bool isDark, bool dense = false) const;
    Q_INVOKABLE moravine::PlayerCardStyle cardStyle(bool isDark, bool dense, bool liquidGlass = false) const;
    Q_INVOKABLE moravine::BoxDecoration shadowDecoration(bool isDark, qreal radius) const;
    Q_INVOKABLE moravine::BoxDecoration cardDecoration(bool glassEnabled, bool isDark) const;

    // Whether a renderer using `graphicsApi` (GraphicsInfo.api) can draw the
    // glass shader: it runs shader filters and the program is loaded.
    Q_INVOKABLE bool shaderSupported(int graphicsApi) const;
    // Starts loading the program when none is loaded (no-op otherwise).
    Q_INVOKABLE void preloadShader();
    Q_INVOKABLE void recordShaderFailure(const QString &error);
    Q_INVOKABLE bool configureShader(QObject *shader, const moravine::LiquidGlassOptics &optics, qreal width,
                                     qreal height, qreal devicePixelRatio) const;
    Q_INVOKABLE qreal uniformRadius(qreal radius, qreal width, qreal height) const;
    // True when `item` is `ancestor` or lies below it.
    Q_INVOKABLE bool contains(QQuickItem *ancestor, QQuickItem *item) const;

Q_SIGNALS:
    void shaderChanged();
};

}  // namespace moravine
