/*
 * Turns path text into QPainterPath segments in one forward pass. A small cursor class splits the
 * text into letters, numbers and arc flags, and the parsing loop adds a segment only once all its
 * arguments have been read. The loop keeps its own current point, subpath start and last control
 * point to resolve relative commands and smooth curves. Arcs are converted from end points to a
 * centre and angles, starting from the path's own position, so that position and the loop's must
 * agree.
 */
#include "core/widgets/svg_path_data.h"

#include <QtMath>

#include <cmath>

namespace moravine {

namespace {

// The view does not own the text, which must outlive the reader. `_at` moves back only inside
// number(), when what looked like a number or an exponent was not one.
class SvgPathDataReader {
public:
    explicit SvgPathDataReader(QStringView text) : _text(text) {}

    bool atEnd() {
        skipSeparators();
        return _at >= _text.size();
    }

    // Whether a number (not a command letter) comes next.
    bool atNumber() {
        skipSeparators();
        if (_at >= _text.size()) return false;
        const QChar c = _text[_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }

    QChar command() {
        skipSeparators();
        return _at < _text.size() ? _text[_at++] : QChar();
    }

    // Takes the longest number at the cursor, so "1.5.5" gives 1.5 and then .5, and "10-5" gives
    // 10 and then -5. With no digits the cursor returns to where it began.
    bool number(qreal &out) {
        skipSeparators();
        const qsizetype start = _at;
        if (_at < _text.size() && (_text[_at] == u'-' || _text[_at] == u'+')) ++_at;
        bool digits = skipDigits();
        if (_at < _text.size() && _text[_at] == u'.') {
            ++_at;
            digits = skipDigits() || digits;
        }
        if (!digits) {
            _at = start;
            return false;
        }
        if (_at < _text.size() && (_text[_at] == u'e' || _text[_at] == u'E')) {
            // An e with no digits after it is no exponent: "2e" reads as 2, and the e is left for
            // the next read.
            const qsizetype mark = _at++;
            if (_at < _text.size() && (_text[_at] == u'-' || _text[_at] == u'+')) ++_at;
            if (!skipDigits()) _at = mark;
        }
        bool ok = false;
        out = _text.mid(start, _at - start).toDouble(&ok);
        return ok && std::isfinite(out);
    }

    // An arc's flag: a single 0 or 1, which may touch what follows ("011").
    bool flag(bool &out) {
        skipSeparators();
        if (_at >= _text.size() || (_text[_at] != u'0' && _text[_at] != u'1')) return false;
        out = _text[_at++] == u'1';
        return true;
    }

    bool point(QPointF &out) {
        qreal x = 0, y = 0;
        if (!number(x) || !number(y)) return false;
        out = QPointF(x, y);
        return true;
    }

private:
    void skipSeparators() {
        while (_at < _text.size() && (_text[_at].isSpace() || _text[_at] == u',')) ++_at;
    }
    bool skipDigits() {
        const qsizetype start = _at;
        while (_at < _text.size() && _text[_at].isDigit()) ++_at;
        return _at > start;
    }

    QStringView _text;
    qsizetype _at = 0;
};

// Signed angle from u to v, between -pi and pi, from their cross and dot products, so neither
// vector needs unit length.
qreal angleBetween(qreal ux, qreal uy, qreal vx, qreal vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

void appendSvgArc(QPainterPath &path, qreal rx, qreal ry, qreal xAxisRotation, bool largeArc, bool sweep,
                  const QPointF &to) {
    const QPointF from = path.currentPosition();
    if (from == to) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    // From the end points to the centre (the SVG implementation notes, F.6.5).
    const qreal phi = qDegreesToRadians(xAxisRotation);
    const qreal cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const qreal dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
    const qreal x1 = cosPhi * dx + sinPhi * dy;
    const qreal y1 = -sinPhi * dx + cosPhi * dy;
    // Radii too small to join the points grow until they just do.
    const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // With no rotation, radii of 5 and end points 20 apart along x, lambda is 100 / 25 = 4, so
    // both radii double to 10 and the centre falls midway between the points.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const qreal denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After the radii have grown, rounding can leave the numerator just below zero; the clamp
    // keeps the square root from giving NaN.
    qreal factor = denominator > 0 ? std::sqrt(qMax<qreal>(0, numerator / denominator)) : 0;
    // Two centres fit the same end points and radii; the sign picks the one the flags ask for.
    if (largeArc == sweep) factor = -factor;
    const qreal cx1 = factor * rx * y1 / ry;
    const qreal cy1 = -factor * ry * x1 / rx;
    const qreal cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
    const qreal cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
    const qreal ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const qreal vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    const qreal start = angleBetween(1, 0, ux, uy);
    qreal extent = angleBetween(ux, uy, vx, vy);
    // angleBetween gives the shorter way round, so a turn against the sweep flag is replaced by
    // the rest of the circle: +90 degrees with sweep off becomes -270.
    if (!sweep && extent > 0) extent -= 2 * M_PI;
    else if (sweep && extent < 0) extent += 2 * M_PI;

    // Cubic curves of at most a quarter turn each.
    const auto pointAt = [&](qreal t) {
        const qreal ex = rx * std::cos(t), ey = ry * std::sin(t);
        return QPointF(cx + cosPhi * ex - sinPhi * ey, cy + sinPhi * ex + cosPhi * ey);
    };
    const auto tangentAt = [&](qreal t) {
        const qreal ex = -rx * std::sin(t), ey = ry * std::cos(t);
        return QPointF(cosPhi * ex - sinPhi * ey, sinPhi * ex + cosPhi * ey);
    };
    // The small subtraction keeps rounding from adding a piece: a half turn gives 2 segments, 200
    // degrees gives 3.
    const int segments = qMax(1, int(std::ceil(std::abs(extent) / (M_PI / 2) - 1e-9)));
    const qreal step = extent / segments;
    // Scales the tangents into control handles: about 0.552 for a quarter turn, and negative when
    // the arc turns backwards, which reverses both handles with it.
    const qreal handle = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const qreal a = start + i * step, b = a + step;
        const QPointF p0 = pointAt(a);
        // Ending on `to` itself keeps rounding error out of the point the next segment starts
        // from.
        const QPointF p3 = i == segments - 1 ? to : pointAt(b);
        path.cubicTo(p0 + handle * tangentAt(a), pointAt(b) - handle * tangentAt(b), p3);
    }
}

QPainterPath svgPathData(QStringView data) {
    QPainterPath path;
    SvgPathDataReader reader(data);
    QPointF current, subpathStart, lastControl;
    QChar command, previous;
    // Each pass takes some text or leaves the loop, so malformed input cannot hold it here. When a
    // number comes next instead of a letter, the last command applies again.
    while (!reader.atEnd()) {
        if (!reader.atNumber()) {
            command = reader.command();
        } else if (command.isNull() || command == u'Z' || command == u'z') {
            break;  // numbers with no command to take them
        } else if (command == u'M') {
            command = u'L';  // coordinates after a move are lines
        } else if (command == u'm') {
            command = u'l';
        }
        const bool relative = command.isLower();
        const QPointF origin = relative ? current : QPointF();
        const QChar kind = command.toUpper();
        bool ok = true;
        if (kind == u'M' || kind == u'L' || kind == u'T') {
            QPointF p;
            ok = reader.point(p);
            if (ok) {
                p += origin;
                if (kind == u'M') {
                    path.moveTo(p);
                    subpathStart = p;
                } else if (kind == u'L') {
                    path.lineTo(p);
                } else {
                    // With the current point at (10, 0) and the last control at (5, 5), the
                    // mirrored control is (15, -5). After any command but Q or T there is nothing
                    // to mirror, and the current point serves.
                    const QPointF control =
                        previous == u'Q' || previous == u'T' ? 2 * current - lastControl : current;
                    path.quadTo(control, p);
                    lastControl = control;
                }
                current = p;
            }
        } else if (kind == u'H' || kind == u'V') {
            qreal v = 0;
            ok = reader.number(v);
            if (ok) {
                current = kind == u'H' ? QPointF(v + origin.x(), current.y()) : QPointF(current.x(), v + origin.y());
                path.lineTo(current);
            }
        } else if (kind == u'C' || kind == u'S') {
            // S takes its first control point from the last curve's second,
            // mirrored about the current point.
            QPointF c1, c2, p;
            ok = (kind == u'S' || reader.point(c1)) && reader.point(c2) && reader.point(p);
            if (ok) {
                if (kind == u'C') c1 += origin;
                else c1 = previous == u'C' || previous == u'S' ? 2 * current - lastControl : current;
                path.cubicTo(c1, c2 + origin, p + origin);
                lastControl = c2 + origin;
                current = p + origin;
            }
        } else if (kind == u'Q') {
            QPointF c, p;
            ok = reader.point(c) && reader.point(p);
            if (ok) {
                path.quadTo(c + origin, p + origin);
                lastControl = c + origin;
                current = p + origin;
            }
        } else if (kind == u'A') {
            qreal rx = 0, ry = 0, rotation = 0;
            bool large = false, sweep = false;
            QPointF p;
            ok = reader.number(rx) && reader.number(ry) && reader.number(rotation) && reader.flag(large) &&
                 reader.flag(sweep) && reader.point(p);
            if (ok) {
                // appendSvgArc starts from the path's position, so a path that opens with an arc
                // first needs a point there.
                if (path.elementCount() == 0) path.moveTo(current);
                appendSvgArc(path, rx, ry, rotation, large, sweep, p + origin);
                current = p + origin;
            }
        } else if (kind == u'Z') {
            path.closeSubpath();
            current = subpathStart;
        } else {
            break;  // not a command
        }
        if (!ok) break;
        // Kept in upper case, so the mirroring checks above match relative curves too.
        previous = kind;
    }
    return path;
}

}  // namespace moravine
