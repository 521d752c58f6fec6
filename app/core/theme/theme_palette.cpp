#include "core/theme/theme_palette.h"

#include "core/theme/theme.h"

#include <QQuickWindow>
#include <QVariant>

namespace moravine {

namespace {

QString keyOf(const QList<std::pair<const char *, QColor>> &roles) {
    QString key;
    for (const auto &[name, color] : roles) key += color.name(QColor::HexArgb);
    return key;
}

}  // namespace

QList<std::pair<const char *, QColor>> themePaletteRoles(const ThemeData &theme) {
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

void applyThemePalette(QQuickWindow *window, const ThemeData &theme) {
    if (!window) return;
    QObject *palette = window->property("palette").value<QObject *>();
    if (!palette) return;
    const auto roles = themePaletteRoles(theme);
    for (const auto &[name, color] : roles) palette->setProperty(name, color);
    // Disabled controls: faded text and fills.
    if (QObject *disabled = palette->property("disabled").value<QObject *>()) {
        const QColor faded = withAlpha(theme.onSurface, 0.38);
        for (const char *name : {"windowText", "text", "buttonText", "placeholderText", "highlightedText"})
            disabled->setProperty(name, faded);
        disabled->setProperty("button", withAlpha(theme.onSurface, 0.12));
        disabled->setProperty("highlight", withAlpha(theme.onSurface, 0.12));
    }
}

void ThemePaletteBinder::setWindow(QQuickWindow *window) {
    if (_window == window) return;
    _window = window;
    _applied.clear();
    emit windowChanged();
    apply();
}

void ThemePaletteBinder::setTheme(QObject *theme) {
    if (_theme == theme) return;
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
    const QString key = keyOf(themePaletteRoles(theme->target()));
    if (key == _applied) return;
    applyThemePalette(_window, theme->target());
    _applied = key;
}

}  // namespace moravine
