/*
 * Measures the room a decoration's shadow needs and compares decorations field by field, so that
 * setting an equal one can be ignored.
 */
#include "core/widgets/box_decoration.h"

#include <QtMath>

namespace moravine {

qreal BoxDecoration::shadowExtent() const {
    if (!hasShadow) return 0;
    // The larger offset counts for all four sides: blur 15 with offsets 2 and -4 gives 22.5 + 4,
    // rounded up to 27.
    return qCeil(shadowBlur * 1.5 + qMax(qAbs(shadowOffsetX), qAbs(shadowOffsetY)));
}

bool BoxDecoration::operator==(const BoxDecoration &o) const {
    return color == o.color && gradientColors == o.gradientColors && gradientStops == o.gradientStops &&
           borderColor == o.borderColor && borderWidth == o.borderWidth && topLeftRadius == o.topLeftRadius &&
           topRightRadius == o.topRightRadius && bottomRightRadius == o.bottomRightRadius &&
           bottomLeftRadius == o.bottomLeftRadius && hasShadow == o.hasShadow && shadowColor == o.shadowColor &&
           shadowOffsetX == o.shadowOffsetX && shadowOffsetY == o.shadowOffsetY && shadowBlur == o.shadowBlur;
}

}  // namespace moravine
