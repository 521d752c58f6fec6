#pragma once
// Reads SVG path data (the `d` attribute: "M8 5 L19 12 L8 19 Z") into a
// QPainterPath: every command, absolute and relative, elliptical arcs
// included. Reading stops at the first thing that is not path data; what
// was read up to there is kept.

#include <QPainterPath>
#include <QStringView>

namespace moravine {

QPainterPath svgPathData(QStringView data);

// Appends an SVG elliptical arc from the path's current point to `to` (radii,
// rotation of the x axis in degrees, the large-arc and sweep flags as SVG
// gives them) as cubic curves.
void appendSvgArc(QPainterPath &path, qreal rx, qreal ry, qreal xAxisRotation, bool largeArc, bool sweep,
                  const QPointF &to);

}  // namespace moravine
