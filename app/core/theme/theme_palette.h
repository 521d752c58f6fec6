#pragma once
// The window palette made from the theme, so that the stock controls a view
// does not draw itself (menus, dialogs, text fields, sliders, combo boxes,
// tool tips and their popups) follow the theme's brightness and accent.
//
// The palette goes on the window rather than on the application: the
// "system" theme mode reads the application palette to learn whether the
// desktop is dark. It follows the theme being moved to, not every frame of
// a theme animation.

#include "core/theme/theme_data.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace moravine {

// (role name as the QML palette spells it, colour) for the roles the theme sets.
QList<std::pair<const char *, QColor>> themePaletteRoles(const ThemeData &theme);

// The roles that differ for disabled controls.
QList<std::pair<const char *, QColor>> themeDisabledPaletteRoles(const ThemeData &theme);

// The roles last given to a window by a ThemePalette (the root view's), for
// what the app has drawn outside its windows (the host's own file dialog);
// empty before the first.
QList<std::pair<const char *, QColor>> currentThemePaletteRoles();
QList<std::pair<const char *, QColor>> currentDisabledPaletteRoles();

// Gives `window` the theme's palette.
void applyThemePalette(QQuickWindow *window, const ThemeData &theme);

// Keeps a window's palette on the theme: the root view places one.
//
//   ThemePalette { window: root.Window.window; theme: Theme }
class ThemePaletteBinder : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemePalette)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QObject *theme READ theme WRITE setTheme NOTIFY themeChanged)

public:
    explicit ThemePaletteBinder(QObject *parent = nullptr) : QObject(parent) {}

    QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);
    QObject *theme() const { return _theme; }
    void setTheme(QObject *theme);

Q_SIGNALS:
    void windowChanged();
    void themeChanged();

private:
    void apply();
    QPointer<QQuickWindow> _window;
    QPointer<QObject> _theme;
    QMetaObject::Connection _themeConnection;
    QString _applied;  // the roles last given to the window
};

}  // namespace moravine
