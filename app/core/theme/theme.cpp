#include "core/theme/theme.h"

#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace moravine {

Theme::Theme(QObject *parent) : QObject(parent) {
    _seed = seedColor(PlayerAccentScheme::violet);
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
    if (qApp) qApp->installEventFilter(this);

    rebuild();
    _shown = _target;

    auto &container = ProviderContainer::instance();
    std::function<void(const std::shared_ptr<PlayerPreferencesController> &)> onPreferences =
        [this](const std::shared_ptr<PlayerPreferencesController> &) { readPreferences(); };
    _preferencesSubscription = container.listen(playerPreferencesProvider, onPreferences, true);
    std::function<void(const std::shared_ptr<bool> &)> onGlass = [this](const std::shared_ptr<bool> &value) {
        _glassFlag = value && *value;
        rebuild();
    };
    _glassSubscription = container.listen(liquidGlassEnabledProvider, onGlass, true);
    std::function<void(const std::shared_ptr<PlayerAccentScheme> &)> onAccent =
        [this](const std::shared_ptr<PlayerAccentScheme> &value) {
            _seed = seedColor(value ? *value : PlayerAccentScheme::violet);
            rebuild();
        };
    _accentSubscription = container.listen(accentSchemeProvider, onAccent, true);
}

Theme::~Theme() {
    if (qApp) qApp->removeEventFilter(this);
}

void Theme::readPreferences() {
    auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
    const auto &record = controller ? controller->record() : std::optional<PlayerPreferences>();
    if (record) {
        _loaded = true;
        _modeName = enumName(record->themeMode);
        _compact = record->compactUiEnabled;
    } else {
        // Loading, or the load failed: dark, standard density.
        _loaded = false;
        _modeName.reset();
        _compact = false;
    }
    rebuild();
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
