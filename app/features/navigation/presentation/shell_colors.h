/*
 * Exposes the colours of a single ColorScheme to QML as read-only properties. The constructor
 * builds the scheme, and the getters copy one value each from it.
 */
#pragma once
// ShellColors: the colours the router's pages and the navigation shell draw
// with, in one place. Until the app-wide theme is available these are the
// dark scheme of the default accent.

#include "core/theme/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

// The properties are CONSTANT, so QML may read each once and never again. A scheme that changes at
// run time would need a notify signal on them, or views would keep the old colours.
class ShellColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)

public:
    // The default argument matters: the QML engine creates the singleton itself and needs a
    // constructor it can call without arguments.
    explicit ShellColors(QObject *parent = nullptr);

    bool dark() const { return _scheme.dark; }
    // Background and surface are the same colour here, so a surface drawn on the background does
    // not stand out by itself.
    QColor background() const { return _scheme.surface; }
    QColor primary() const { return _scheme.primary; }
    QColor onPrimary() const { return _scheme.onPrimary; }
    QColor primaryContainer() const { return _scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return _scheme.onPrimaryContainer; }
    QColor surface() const { return _scheme.surface; }
    QColor surfaceContainer() const { return _scheme.surfaceContainer; }
    QColor surfaceContainerHigh() const { return _scheme.surfaceContainerHigh; }
    QColor onSurface() const { return _scheme.onSurface; }
    QColor onSurfaceVariant() const { return _scheme.onSurfaceVariant; }
    QColor outlineVariant() const { return _scheme.outlineVariant; }
    QColor error() const { return _scheme.error; }

private:
    // Set in the constructor and not written afterwards, which the CONSTANT properties rely on.
    ColorScheme _scheme;
};

}  // namespace moravine
