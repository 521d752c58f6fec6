#pragma once
// Optical parameters of a glass surface. Each field feeds one uniform of the
// glass shader (see configureLiquidGlassShader) or, for blurSigma, the soft
// backdrop blur.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

struct LiquidGlassOptics {
    Q_GADGET
    QML_VALUE_TYPE(liquidGlassOptics)
    Q_PROPERTY(qreal tint MEMBER tint)
    Q_PROPERTY(QColor tintColor MEMBER tintColor)
    Q_PROPERTY(qreal blurSigma MEMBER blurSigma)
    Q_PROPERTY(qreal bevel MEMBER bevel)
    Q_PROPERTY(qreal lens MEMBER lens)
    Q_PROPERTY(qreal vibrancy MEMBER vibrancy)
    Q_PROPERTY(qreal contrast MEMBER contrast)
    Q_PROPERTY(qreal brightness MEMBER brightness)

public:
    qreal tint = 0.16;           // u_tint
    QColor tintColor = Qt::white;  // u_tint_color
    qreal blurSigma = 11;        // soft backdrop blur, both axes
    qreal bevel = 14;            // u_bevel, logical pixels
    qreal lens = 16;             // u_lens, logical pixels
    qreal vibrancy = 1.1;        // u_vibrancy
    qreal contrast = 1.06;       // u_contrast
    qreal brightness = 0.045;    // u_brightness

    // The column for the theme's brightness and the dense flag.
    static LiquidGlassOptics resolve(bool isDark, bool dense = false);

    bool operator==(const LiquidGlassOptics &other) const;
    bool operator!=(const LiquidGlassOptics &other) const { return !(*this == other); }
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::LiquidGlassOptics)
