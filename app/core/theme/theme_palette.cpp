/*
 * Turns a theme into named palette colours and writes them onto a window's palette object. Both
 * setters of the binder and the theme's changed signal lead to apply(), which waits until it has a
 * window and a Theme, reads the theme's target() and skips the write when the colours equal those
 * it last applied. A write also stores the theme in one place shared by all binders, and the
 * current roles functions build their lists from that copy.
 */
#include "core/theme/theme_palette.h"

#include "core/theme/theme.h"

#include <QQuickWindow>
#include <QVariant>

#include <optional>

namespace moravine {

namespace {

// Each colour adds nine characters (#AARRGGBB) and the roles come in a fixed order, so equal keys
// mean equal 8-bit colours in every role; the names can stay out.
QString keyOf(const QList<std::pair<const char *, QColor>> &roles) {
    QString key;
    for (const auto &[name, color] : roles) key += color.name(QColor::HexArgb);
    return key;
}

std::optional<ThemeData> &lastApplied() {
    static std::optional<ThemeData> theme;
    return theme;
}

}  // namespace

QList<std::pair<const char *, QColor>> themePaletteRoles(const ThemeData &theme) {
    // A theme that sets no menu colour leaves it invalid, so the window role falls back to a
    // scheme surface.
    const QColor menu = theme.menuColor.isValid() ? theme.menuColor : theme.surfaceContainerHigh;
    return {
        {"window", menu},
        {"windowText", theme.onSurface},
        {"base", theme.surfaceContainer},
        {"alternateBase", theme.surfaceContainerHigh},
        {"text", theme.onSurface},
        {"placeholderText", theme.onSurfaceVariant},
        {"button", theme.surfaceContainerHigh},
        {"buttonText", theme.onSurface},
        {"brightText", theme.onPrimary},
        {"highlight", theme.primary},
        {"highlightedText", theme.onPrimary},
        {"link", theme.primary},
        {"linkVisited", theme.tertiary},
        // Tooltips on the theme's own raised surface: a light tip over a
        // dark window (the inverse surface) reads as a glare.
        {"toolTipBase", theme.surfaceContainerHigh},
        {"toolTipText", theme.onSurface},
        {"light", theme.surfaceContainerHigh.lighter(120)},
        {"midlight", theme.surfaceContainerHigh},
        {"mid", theme.outlineVariant},
        {"dark", theme.outline},
        {"shadow", theme.shadow.isValid() ? theme.shadow : QColor(Qt::black)},
    };
}

// Disabled controls: faded text and fills.
QList<std::pair<const char *, QColor>> themeDisabledPaletteRoles(const ThemeData &theme) {
    const QColor faded = withAlpha(theme.onSurface, 0.38);
    QList<std::pair<const char *, QColor>> roles;
    for (const char *name : {"windowText", "text", "buttonText", "placeholderText", "highlightedText"})
        roles.append({name, faded});
    roles.append({"button", withAlpha(theme.onSurface, 0.12)});
    roles.append({"highlight", withAlpha(theme.onSurface, 0.12)});
    return roles;
}

QList<std::pair<const char *, QColor>> currentThemePaletteRoles() {
    return lastApplied() ? themePaletteRoles(*lastApplied()) : QList<std::pair<const char *, QColor>>();
}

QList<std::pair<const char *, QColor>> currentDisabledPaletteRoles() {
    return lastApplied() ? themeDisabledPaletteRoles(*lastApplied()) : QList<std::pair<const char *, QColor>>();
}

void applyThemePalette(QQuickWindow *window, const ThemeData &theme) {
    if (!window) return;
    QObject *palette = window->property("palette").value<QObject *>();
    if (!palette) return;
    const auto roles = themePaletteRoles(theme);
    // The names must match the palette's properties exactly: setProperty() with an unknown name
    // just adds a dynamic property and changes no colour.
    for (const auto &[name, color] : roles) palette->setProperty(name, color);
    if (QObject *disabled = palette->property("disabled").value<QObject *>())
        for (const auto &[name, color] : themeDisabledPaletteRoles(theme)) disabled->setProperty(name, color);
}

void ThemePaletteBinder::setWindow(QQuickWindow *window) {
    if (_window == window) return;
    _window = window;
    // The key describes the previous window; kept, it would make apply() skip a new window under
    // an unchanged theme.
    _applied.clear();
    emit windowChanged();
    apply();
}

void ThemePaletteBinder::setTheme(QObject *theme) {
    if (_theme == theme) return;
    // Without this the previous theme would go on triggering apply() after being replaced.
    QObject::disconnect(_themeConnection);
    _theme = theme;
    if (auto *typed = qobject_cast<Theme *>(theme))
        _themeConnection = connect(typed, &Theme::changed, this, &ThemePaletteBinder::apply);
    emit themeChanged();
    apply();
}

void ThemePaletteBinder::apply() {
    auto *theme = qobject_cast<Theme *>(_theme.data());
    if (!_window || !theme) return;
    // The disabled roles need no place in the key: they derive from onSurface alone, which it
    // already holds as windowText.
    const QString key = keyOf(themePaletteRoles(theme->target()));
    if (key == _applied) return;
    applyThemePalette(_window, theme->target());
    lastApplied() = theme->target();
    _applied = key;
}

}  // namespace moravine
