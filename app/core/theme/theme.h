#pragma once
// Theme: the QML singleton every view reads its colours and measures from.
//
//   import Moravine
//   Rectangle { color: Theme.pageBackground }
//   Text { color: Theme.onSurface; font.pixelSize: 14 * Theme.textScale }
//
// It follows the preferences (themePreferencesProvider): the theme mode (system, light or dark;
// dark while the record is loading or failed to load), the accent scheme
// (whose seed colour generates a light and a dark colour scheme), compact UI
// and the glass effect. When the theme in force changes, every colour and
// measure moves linearly from the old value to the new one over 200 ms;
// `dark`, `glass` and `compact` switch at once.
//
// Properties (all read-only unless noted; one change signal, `changed`):
//
// State
//   dark (bool)                 the theme in force is the dark one
//   glass (bool)                the glass effect is on
//   compact (bool)              compact UI is on
//   themeMode (string)          "system", "light" or "dark" ("dark" while no record is loaded)
//   preferencesLoaded (bool)    the preference record is loaded
//   animating (bool)            a theme change is being animated
//   animationDuration (int)     200 (ms, linear)
//   title (string)              application title: "岚舟" with Chinese texts, else "Moravine"
//   accentSeed (color)          the accent scheme's seed colour
//   visualDensity (int)         -2 with compact UI, else 0
//   densityAdjustment (real)    visualDensity × 4: pixels to add to a control's standard height
//   ambientTextScale (real)     the system's text scale, 1.0 unless set (writable)
//   textScale (real)            the text scale routed content uses (compact rule applied)
//   pageTransition (string)     "zoom" on Linux and Windows, "slide" on macOS, "fade" on Android
//
// Colour scheme (generated from accentSeed for the theme in force)
//   primary onPrimary primaryContainer onPrimaryContainer
//   secondary onSecondary secondaryContainer onSecondaryContainer
//   tertiary onTertiary tertiaryContainer onTertiaryContainer
//   error onError errorContainer onErrorContainer
//   surface onSurface surfaceVariant onSurfaceVariant surfaceContainer surfaceContainerHigh
//   surfaceContainerHighest
//   outline outlineVariant inverseSurface onInverseSurface inversePrimary shadow scrim
//
// Surfaces
//   pageBackground (color)
//   cardColor cardShadowColor cardBorderColor (color), cardElevation cardBorderWidth cardRadius (real)
//   iconButtonColor (color)
//   dialogColor (color), dialogElevation dialogRadius (real)
//   sheetColor (color), sheetElevation sheetRadius (real)    bottom sheets; radius on the top corners
//   menuColor (color), menuElevation menuRadius (real)       pop-up menus
//   chipColor chipDisabledColor chipSelectedColor chipBorderColor (color),
//     chipBorderWidth chipRadius (real), chipFullyRounded (bool: radius = height / 2)
//   switchThumbOnColor switchThumbOffColor switchTrackOnColor switchTrackOffColor
//     switchOutlineOnColor switchOutlineOffColor (color), switchOutlineWidth (real)
//   radioSelectedFillColor radioFillColor radioSelectedRingColor radioRingColor (color),
//     radioRingWidth (real)                                   the ring width when not selected
//   segmentedSelectedColor segmentedColor segmentedBorderColor (color), segmentedBorderWidth (real)
//   appBarColor (color), appBarElevation (real)
//   sliderTrackHeight sliderOverlayRadius sliderThumbRadius sliderThumbElevation
//     sliderThumbPressedElevation (real)
//
// Functions
//   alpha(color, a)             the colour with alpha a (0..1)

#include "core/providers/provider_container.h"
#include "core/theme/theme_data.h"
#include "core/theme/theme_preferences.h"

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

#define MORAVINE_THEME_GETTER(type, name) \
    type name() const { return _shown.name; }

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool glass READ glass NOTIFY changed)
    Q_PROPERTY(bool compact READ compact NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool preferencesLoaded READ preferencesLoaded NOTIFY changed)
    Q_PROPERTY(bool animating READ animating NOTIFY changed)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QColor accentSeed READ accentSeed NOTIFY changed)
    Q_PROPERTY(int visualDensity READ visualDensity NOTIFY changed)
    Q_PROPERTY(qreal densityAdjustment READ densityAdjustment NOTIFY changed)
    Q_PROPERTY(qreal ambientTextScale READ ambientTextScale WRITE setAmbientTextScale NOTIFY changed)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY changed)
    Q_PROPERTY(QString pageTransition READ pageTransition CONSTANT)

    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)

    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(QColor cardShadowColor READ cardShadowColor NOTIFY changed)
    Q_PROPERTY(QColor cardBorderColor READ cardBorderColor NOTIFY changed)
    Q_PROPERTY(qreal cardElevation READ cardElevation NOTIFY changed)
    Q_PROPERTY(qreal cardBorderWidth READ cardBorderWidth NOTIFY changed)
    Q_PROPERTY(qreal cardRadius READ cardRadius NOTIFY changed)
    Q_PROPERTY(QColor iconButtonColor READ iconButtonColor NOTIFY changed)
    Q_PROPERTY(QColor dialogColor READ dialogColor NOTIFY changed)
    Q_PROPERTY(QColor toastColor READ toastColor NOTIFY changed)
    Q_PROPERTY(QColor onToastColor READ onToastColor NOTIFY changed)
    Q_PROPERTY(qreal dialogElevation READ dialogElevation NOTIFY changed)
    Q_PROPERTY(qreal dialogRadius READ dialogRadius NOTIFY changed)
    Q_PROPERTY(QColor sheetColor READ sheetColor NOTIFY changed)
    Q_PROPERTY(qreal sheetElevation READ sheetElevation NOTIFY changed)
    Q_PROPERTY(qreal sheetRadius READ sheetRadius NOTIFY changed)
    Q_PROPERTY(QColor menuColor READ menuColor NOTIFY changed)
    Q_PROPERTY(qreal menuElevation READ menuElevation NOTIFY changed)
    Q_PROPERTY(qreal menuRadius READ menuRadius NOTIFY changed)
    Q_PROPERTY(QColor chipColor READ chipColor NOTIFY changed)
    Q_PROPERTY(QColor chipDisabledColor READ chipDisabledColor NOTIFY changed)
    Q_PROPERTY(QColor chipSelectedColor READ chipSelectedColor NOTIFY changed)
    Q_PROPERTY(QColor chipBorderColor READ chipBorderColor NOTIFY changed)
    Q_PROPERTY(qreal chipBorderWidth READ chipBorderWidth NOTIFY changed)
    Q_PROPERTY(qreal chipRadius READ chipRadius NOTIFY changed)
    Q_PROPERTY(bool chipFullyRounded READ chipFullyRounded NOTIFY changed)
    Q_PROPERTY(QColor switchThumbOnColor READ switchThumbOnColor NOTIFY changed)
    Q_PROPERTY(QColor switchThumbOffColor READ switchThumbOffColor NOTIFY changed)
    Q_PROPERTY(QColor switchTrackOnColor READ switchTrackOnColor NOTIFY changed)
    Q_PROPERTY(QColor switchTrackOffColor READ switchTrackOffColor NOTIFY changed)
    Q_PROPERTY(QColor switchOutlineOnColor READ switchOutlineOnColor NOTIFY changed)
    Q_PROPERTY(QColor switchOutlineOffColor READ switchOutlineOffColor NOTIFY changed)
    Q_PROPERTY(qreal switchOutlineWidth READ switchOutlineWidth NOTIFY changed)
    Q_PROPERTY(QColor radioSelectedFillColor READ radioSelectedFillColor NOTIFY changed)
    Q_PROPERTY(QColor radioFillColor READ radioFillColor NOTIFY changed)
    Q_PROPERTY(QColor radioSelectedRingColor READ radioSelectedRingColor NOTIFY changed)
    Q_PROPERTY(QColor radioRingColor READ radioRingColor NOTIFY changed)
    Q_PROPERTY(qreal radioRingWidth READ radioRingWidth NOTIFY changed)
    Q_PROPERTY(QColor segmentedSelectedColor READ segmentedSelectedColor NOTIFY changed)
    Q_PROPERTY(QColor segmentedColor READ segmentedColor NOTIFY changed)
    Q_PROPERTY(QColor segmentedBorderColor READ segmentedBorderColor NOTIFY changed)
    Q_PROPERTY(qreal segmentedBorderWidth READ segmentedBorderWidth NOTIFY changed)
    Q_PROPERTY(QColor appBarColor READ appBarColor NOTIFY changed)
    Q_PROPERTY(qreal appBarElevation READ appBarElevation NOTIFY changed)
    Q_PROPERTY(qreal sliderTrackHeight READ sliderTrackHeight NOTIFY changed)
    Q_PROPERTY(qreal sliderOverlayRadius READ sliderOverlayRadius NOTIFY changed)
    Q_PROPERTY(qreal sliderThumbRadius READ sliderThumbRadius NOTIFY changed)
    Q_PROPERTY(qreal sliderThumbElevation READ sliderThumbElevation NOTIFY changed)
    Q_PROPERTY(qreal sliderThumbPressedElevation READ sliderThumbPressedElevation NOTIFY changed)

public:
    static constexpr int kAnimationDurationMs = 200;

    explicit Theme(QObject *parent = nullptr);
    ~Theme() override;

    bool dark() const { return _target.dark; }
    bool glass() const { return _target.glass; }
    bool compact() const { return _compact; }
    QString themeMode() const;
    bool preferencesLoaded() const { return _loaded; }
    bool animating() const { return _animation.state() == QAbstractAnimation::Running; }
    int animationDuration() const { return kAnimationDurationMs; }
    QString title() const;
    QColor accentSeed() const { return _seed; }
    int visualDensity() const { return _compact ? -2 : 0; }
    qreal densityAdjustment() const { return visualDensity() * 4.0; }
    qreal ambientTextScale() const { return _ambientTextScale; }
    void setAmbientTextScale(qreal scale);
    qreal textScale() const { return compactTextScale(_ambientTextScale, _compact); }
    QString pageTransition() const;

    // The values shown now (mid-animation: between the old and new theme),
    // and the theme being moved to.
    const ThemeData &shown() const { return _shown; }
    const ThemeData &target() const { return _target; }
    // Both themes for the current seed and glass flag.
    const ThemeData &lightTheme() const { return _light; }
    const ThemeData &darkTheme() const { return _dark; }

    // The page background the theme shows before the preferences are read
    // (the dark theme of the default accent): the window's colour until the
    // root view is there.
    static QColor initialPageBackground();

    Q_INVOKABLE QColor alpha(const QColor &color, qreal a) const { return withAlpha(color, a); }

    MORAVINE_THEME_GETTER(QColor, primary)
    MORAVINE_THEME_GETTER(QColor, onPrimary)
    MORAVINE_THEME_GETTER(QColor, primaryContainer)
    MORAVINE_THEME_GETTER(QColor, onPrimaryContainer)
    MORAVINE_THEME_GETTER(QColor, secondary)
    MORAVINE_THEME_GETTER(QColor, onSecondary)
    MORAVINE_THEME_GETTER(QColor, secondaryContainer)
    MORAVINE_THEME_GETTER(QColor, onSecondaryContainer)
    MORAVINE_THEME_GETTER(QColor, tertiary)
    MORAVINE_THEME_GETTER(QColor, onTertiary)
    MORAVINE_THEME_GETTER(QColor, tertiaryContainer)
    MORAVINE_THEME_GETTER(QColor, onTertiaryContainer)
    MORAVINE_THEME_GETTER(QColor, error)
    MORAVINE_THEME_GETTER(QColor, onError)
    MORAVINE_THEME_GETTER(QColor, errorContainer)
    MORAVINE_THEME_GETTER(QColor, onErrorContainer)
    MORAVINE_THEME_GETTER(QColor, surface)
    MORAVINE_THEME_GETTER(QColor, onSurface)
    MORAVINE_THEME_GETTER(QColor, surfaceVariant)
    MORAVINE_THEME_GETTER(QColor, onSurfaceVariant)
    MORAVINE_THEME_GETTER(QColor, surfaceContainer)
    MORAVINE_THEME_GETTER(QColor, surfaceContainerHigh)
    MORAVINE_THEME_GETTER(QColor, surfaceContainerHighest)
    MORAVINE_THEME_GETTER(QColor, outline)
    MORAVINE_THEME_GETTER(QColor, outlineVariant)
    MORAVINE_THEME_GETTER(QColor, inverseSurface)
    MORAVINE_THEME_GETTER(QColor, onInverseSurface)
    MORAVINE_THEME_GETTER(QColor, inversePrimary)
    MORAVINE_THEME_GETTER(QColor, shadow)
    MORAVINE_THEME_GETTER(QColor, scrim)
    MORAVINE_THEME_GETTER(QColor, pageBackground)
    MORAVINE_THEME_GETTER(QColor, cardColor)
    MORAVINE_THEME_GETTER(QColor, cardShadowColor)
    MORAVINE_THEME_GETTER(QColor, cardBorderColor)
    MORAVINE_THEME_GETTER(qreal, cardElevation)
    MORAVINE_THEME_GETTER(qreal, cardBorderWidth)
    MORAVINE_THEME_GETTER(qreal, cardRadius)
    MORAVINE_THEME_GETTER(QColor, iconButtonColor)
    MORAVINE_THEME_GETTER(QColor, dialogColor)
    MORAVINE_THEME_GETTER(QColor, toastColor)
    MORAVINE_THEME_GETTER(QColor, onToastColor)
    MORAVINE_THEME_GETTER(qreal, dialogElevation)
    MORAVINE_THEME_GETTER(qreal, dialogRadius)
    MORAVINE_THEME_GETTER(QColor, sheetColor)
    MORAVINE_THEME_GETTER(qreal, sheetElevation)
    MORAVINE_THEME_GETTER(qreal, sheetRadius)
    MORAVINE_THEME_GETTER(QColor, menuColor)
    MORAVINE_THEME_GETTER(qreal, menuElevation)
    MORAVINE_THEME_GETTER(qreal, menuRadius)
    MORAVINE_THEME_GETTER(QColor, chipColor)
    MORAVINE_THEME_GETTER(QColor, chipDisabledColor)
    MORAVINE_THEME_GETTER(QColor, chipSelectedColor)
    MORAVINE_THEME_GETTER(QColor, chipBorderColor)
    MORAVINE_THEME_GETTER(qreal, chipBorderWidth)
    MORAVINE_THEME_GETTER(qreal, chipRadius)
    MORAVINE_THEME_GETTER(bool, chipFullyRounded)
    MORAVINE_THEME_GETTER(QColor, switchThumbOnColor)
    MORAVINE_THEME_GETTER(QColor, switchThumbOffColor)
    MORAVINE_THEME_GETTER(QColor, switchTrackOnColor)
    MORAVINE_THEME_GETTER(QColor, switchTrackOffColor)
    MORAVINE_THEME_GETTER(QColor, switchOutlineOnColor)
    MORAVINE_THEME_GETTER(QColor, switchOutlineOffColor)
    MORAVINE_THEME_GETTER(qreal, switchOutlineWidth)
    MORAVINE_THEME_GETTER(QColor, radioSelectedFillColor)
    MORAVINE_THEME_GETTER(QColor, radioFillColor)
    MORAVINE_THEME_GETTER(QColor, radioSelectedRingColor)
    MORAVINE_THEME_GETTER(QColor, radioRingColor)
    MORAVINE_THEME_GETTER(qreal, radioRingWidth)
    MORAVINE_THEME_GETTER(QColor, segmentedSelectedColor)
    MORAVINE_THEME_GETTER(QColor, segmentedColor)
    MORAVINE_THEME_GETTER(QColor, segmentedBorderColor)
    MORAVINE_THEME_GETTER(qreal, segmentedBorderWidth)
    MORAVINE_THEME_GETTER(QColor, appBarColor)
    MORAVINE_THEME_GETTER(qreal, appBarElevation)
    MORAVINE_THEME_GETTER(qreal, sliderTrackHeight)
    MORAVINE_THEME_GETTER(qreal, sliderOverlayRadius)
    MORAVINE_THEME_GETTER(qreal, sliderThumbRadius)
    MORAVINE_THEME_GETTER(qreal, sliderThumbElevation)
    MORAVINE_THEME_GETTER(qreal, sliderThumbPressedElevation)

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const ThemePreferences &preferences);
    void rebuild();
    bool systemPrefersDark() const;
    void followPalette(bool follow);
    bool _followingPalette = false;

    // Inputs.
    std::optional<QString> _modeName;  // of the loaded record
    bool _loaded = false;
    bool _compact = false;
    bool _glassFlag = false;
    QColor _seed;
    qreal _ambientTextScale = 1.0;

    ThemeData _light, _dark;
    ThemeData _from, _target, _shown;
    QVariantAnimation _animation;

    ProviderSubscription _preferencesSubscription;
};

#undef MORAVINE_THEME_GETTER

}  // namespace moravine
