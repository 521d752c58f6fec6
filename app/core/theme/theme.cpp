#include "core/theme/theme.h"

#include "core/theme/theme_preferences.h"
#include "l10n/app_localizations.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace moravine {

Theme::Theme(QObject *parent) : QObject(parent) {
    _seed = defaultAccentSeed();
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.setDuration(kAnimationDurationMs);
    _animation.setEasingCurve(QEasingCurve::Linear);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _shown = ThemeData::lerp(_from, _target, value.toDouble());
        emit changed();
    });
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        _shown = _target;
        emit changed();
    });
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &Theme::changed);
    rebuild();
    _shown = _target;

    std::function<void(const std::shared_ptr<ThemePreferences> &)> onPreferences =
        [this](const std::shared_ptr<ThemePreferences> &value) { apply(value ? *value : ThemePreferences()); };
    _preferencesSubscription = ProviderContainer::instance().listen(themePreferencesProvider, onPreferences, true);
    // What the preferences give at once (the stored mode) is the first
    // frame's theme, not a move from the default.
    _animation.stop();
    _shown = _target;
}

Theme::~Theme() {
    if (qApp && _followingPalette) qApp->removeEventFilter(this);
}

// The application's palette matters only in the system mode: only then does
// the theme watch the application's events for its change (a filter on the
// application sees every event of the program, each frame's among them).
void Theme::followPalette(bool follow) {
    if (follow == _followingPalette || !qApp) return;
    _followingPalette = follow;
    if (follow) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

void Theme::apply(const ThemePreferences &preferences) {
    // Without a record (loading, or the load failed): dark, standard density.
    _loaded = preferences.themeMode.has_value();
    _modeName = preferences.themeMode ? preferences.themeMode : preferences.storedThemeMode;
    _compact = _loaded && preferences.compactUi;
    _glassFlag = preferences.glass;
    _seed = preferences.accentSeed.isValid() ? preferences.accentSeed : defaultAccentSeed();
    rebuild();
}

QColor Theme::initialPageBackground() {
    return ThemeData::build(ColorScheme::fromSeed(defaultAccentSeed(), true), false).pageBackground;
}

QString Theme::themeMode() const { return _modeName.value_or(QStringLiteral("dark")); }

QString Theme::title() const { return AppLocalizations::of().text(QStringLiteral("core.appTitle")); }

void Theme::setAmbientTextScale(qreal scale) {
    if (!(scale > 0) || qFuzzyCompare(scale, _ambientTextScale)) return;
    _ambientTextScale = scale;
    emit changed();
}

QString Theme::pageTransition() const {
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return QStringLiteral("slide");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("fade");
#else
    return QStringLiteral("zoom");
#endif
}

bool Theme::systemPrefersDark() const {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool Theme::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && themeMode() == u"system")
        rebuild();
    return QObject::eventFilter(watched, event);
}

void Theme::rebuild() {
    followPalette(themeMode() == u"system");
    _light = ThemeData::build(ColorScheme::fromSeed(_seed, false), _glassFlag);
    _dark = ThemeData::build(ColorScheme::fromSeed(_seed, true), _glassFlag);
    const QString mode = themeMode();
    const bool useDark = mode == u"dark" || (mode == u"system" && systemPrefersDark());
    const ThemeData &next = useDark ? _dark : _light;
    if (next == _target) {
        emit changed();  // density, mode name or loaded flag may differ
        return;
    }
    _from = _shown;
    _target = next;
    if (!_from.primary.isValid()) {
        // First build: nothing to animate from.
        _shown = _target;
        emit changed();
        return;
    }
    _animation.stop();
    _animation.start();
    emit changed();
}

}  // namespace moravine
