/*
 * Connects the preference repository to the rest of the app through one controller and a set of
 * small derived providers. Data runs one way: the controller loads through the repository and
 * publishes a record, and each view picks its value out of that record or uses a fallback while
 * there is none. A view reads the controller when built, remembers the value it gave out and
 * invalidates itself when a later record disagrees, so the next build starts from the new value.
 * The views share that one controller and never write to it. bootstrapPreferenceSync() works on
 * the same controller instance.
 */
#include "features/preferences/application/player_preferences_providers.h"

#include "core/providers/provider_container.h"

namespace moravine {

const Provider<PlayerPreferencesController> playerPreferencesProvider(
    QStringLiteral("playerPreferencesProvider"), [](ProviderRef &ref) {
        // The controller gets a plain pointer to the container, which gives it no ownership, so
        // the container has to outlive the controller.
        auto controller = std::make_shared<PlayerPreferencesController>(ref.read(playerPreferencesRepositoryProvider),
                                                                        &ref.container());
        // Ties the controller's stateChanged to this provider. The listeners that fieldView()
        // registers depend on it: without this line a newly published record would not reach them.
        ref.bindChanges(controller.get(), &PlayerPreferencesController::stateChanged);
        std::weak_ptr<PlayerPreferencesController> weak = controller;
        // The callback holds the controller weakly, so registering it does not extend the
        // controller's life. If the controller is already gone when the callback runs, lock()
        // gives null and dispose() is skipped.
        ref.onDispose([weak] {
            if (auto held = weak.lock()) held->dispose();
        });
        return controller;
    });

QCoro::Task<void> bootstrapPreferenceSync(ProviderContainer &container) {
    // The local shared pointer lives in the coroutine frame and keeps the controller alive across
    // the await below. The container is used only here, before the first suspension.
    auto controller = container.read(playerPreferencesProvider);
    // Runs before the server merge is started, so syncFromServer() finds the sync already
    // initialized.
    controller->initializeSync();
    auto sync = controller->syncFromServer();
    // An exception from the merge is not caught here and reaches whoever awaits this task.
    co_await std::move(sync);
}

// A reference rather than a second Provider object, so reading under either name reaches the same
// controller. A copy would be a provider of its own.
const Provider<PlayerPreferencesController> &playerPreferencesControllerProvider = playerPreferencesProvider;

namespace {

// Builds a view's value from the published record and listens for the next
// records: the view is invalidated (and so rebuilt for whoever needs it)
// only when its value changes.
template <typename T, typename Select>
std::shared_ptr<T> fieldView(ProviderRef &ref, const Provider<T> &self, Select select, T fallback) {
    // Holds its own copies of select and fallback because the listener below keeps using it after
    // fieldView() has returned. Both branches give a T, so a missing record and a loaded one can
    // be compared in the same way.
    auto valueOf = [select, fallback](const PlayerPreferencesController &controller) -> T {
        const auto &record = controller.record();
        return record ? T(select(*record)) : fallback;
    };
    const T value = valueOf(*ref.read(playerPreferencesProvider));
    // The listener outlives this call, and so does not capture ref. It keeps the addresses of the
    // container and of the view, which is why self must be a long-lived object such as the
    // namespace-scope providers below.
    ProviderContainer *container = &ref.container();
    const Provider<T> *view = &self;
    ref.listen(playerPreferencesProvider,
               std::function<void(const std::shared_ptr<PlayerPreferencesController> &)>(
                   [container, view, valueOf, value](const std::shared_ptr<PlayerPreferencesController> &controller) {
                       // Compares with the value of this build, not with the previous record. For
                       // example, a font size view built with 22.0 ignores a record that changes
                       // only the volume, but a record with 24.0 invalidates it, and the rebuilt
                       // view then compares against 24.0. T therefore needs an operator== that
                       // covers everything its watchers care about.
                       if (!(valueOf(*controller) == value)) container->invalidate(*view);
                   }));
    return std::make_shared<T>(value);
}

// Split has no Qt alignment of its own and shares the final return with left. With no default
// label, a compiler can warn when an enumerator is added but not handled here.
Qt::Alignment textAlignFor(LyricsAlignment alignment) {
    switch (alignment) {
    case LyricsAlignment::center: return Qt::AlignHCenter;
    case LyricsAlignment::right: return Qt::AlignRight;
    case LyricsAlignment::left:
    case LyricsAlignment::split: break;
    }
    return Qt::AlignLeft;
}

}  // namespace

// This pattern repeats for the views below. The provider passed to fieldView() must be the one
// being defined: naming another would invalidate the wrong view and leave this one stale. The last
// argument is a literal of its own, so if it differs from what a loaded record holds, the view
// changes value once when loading ends.
const Provider<PlayerAccentScheme> accentSchemeProvider(QStringLiteral("accentSchemeProvider"), [](ProviderRef &ref) {
    return fieldView<PlayerAccentScheme>(ref, accentSchemeProvider, [](const PlayerPreferences &p) { return p.accentScheme; }, PlayerAccentScheme::violet);
});

// The fallback is opaque white. Held in a qint64 it is the positive number 4294967295; in a signed
// 32-bit integer the same bits would read as -1 and compare unequal to it.
const Provider<qint64> inAppLyricsColorArgbProvider(QStringLiteral("inAppLyricsColorArgbProvider"), [](ProviderRef &ref) {
    return fieldView<qint64>(ref, inAppLyricsColorArgbProvider, [](const PlayerPreferences &p) { return p.inAppLyricsColorArgb; }, 0xFFFFFFFF);
});

// Reads as true until a record is there, so watchers start with the feature on and are rebuilt if
// the loaded record turns it off.
const Provider<bool> wordByWordEnabledProvider(QStringLiteral("wordByWordEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, wordByWordEnabledProvider, [](const PlayerPreferences &p) { return p.wordByWordEnabled; }, true);
});

const Provider<WordByWordRenderMode> wordByWordRenderModeProvider(QStringLiteral("wordByWordRenderModeProvider"), [](ProviderRef &ref) {
    return fieldView<WordByWordRenderMode>(ref, wordByWordRenderModeProvider, [](const PlayerPreferences &p) { return p.wordByWordRenderMode; }, WordByWordRenderMode::colorFade);
});

// Falls back to false, unlike wordByWordEnabledProvider, and does not look at that setting: a
// caller that needs both must read both.
const Provider<bool> wordBounceEnabledProvider(QStringLiteral("wordBounceEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, wordBounceEnabledProvider, [](const PlayerPreferences &p) { return p.wordBounceEnabled; }, false);
});

const Provider<bool> synthesizeWordTimingEnabledProvider(QStringLiteral("synthesizeWordTimingEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, synthesizeWordTimingEnabledProvider, [](const PlayerPreferences &p) { return p.synthesizeWordTimingEnabled; }, true);
});

// Separate from the general lyrics colour, so changing one does not rebuild watchers of the other.
// The fallback splits into alpha 255, red 79, green 195 and blue 247, a light blue.
const Provider<qint64> inAppWordLyricsColorArgbProvider(QStringLiteral("inAppWordLyricsColorArgbProvider"), [](ProviderRef &ref) {
    return fieldView<qint64>(ref, inAppWordLyricsColorArgbProvider, [](const PlayerPreferences &p) { return p.inAppWordLyricsColorArgb; }, 0xFF4FC3F7);
});

// Sizes are compared exactly as doubles, so even a step from 22.0 to 22.1 rebuilds the watchers.
const Provider<double> inAppLyricsFontSizeProvider(QStringLiteral("inAppLyricsFontSizeProvider"), [](ProviderRef &ref) {
    return fieldView<double>(ref, inAppLyricsFontSizeProvider, [](const PlayerPreferences &p) { return p.inAppLyricsFontSize; }, 22.0);
});

// Starts from the same 22.0 as the in-app size but follows its own field, so the two can differ
// once a record is loaded.
const Provider<double> desktopLyricsFontSizeProvider(QStringLiteral("desktopLyricsFontSizeProvider"), [](ProviderRef &ref) {
    return fieldView<double>(ref, desktopLyricsFontSizeProvider, [](const PlayerPreferences &p) { return p.desktopLyricsFontSize; }, 22.0);
});

// Gives the setting itself, with split kept distinct from left. Code that only needs a Qt
// alignment can use the next view.
const Provider<LyricsAlignment> inAppLyricsAlignmentProvider(QStringLiteral("inAppLyricsAlignmentProvider"), [](ProviderRef &ref) {
    return fieldView<LyricsAlignment>(ref, inAppLyricsAlignmentProvider, [](const PlayerPreferences &p) { return p.inAppLyricsAlignment; }, LyricsAlignment::center);
});

// Compares after the mapping, so it changes less often than the view above: going from left to
// split changes that one, while this one stays at Qt::AlignLeft and is not invalidated. Its
// fallback has to stay equal to textAlignFor() of that view's fallback, which is center.
const Provider<Qt::Alignment> inAppLyricsTextAlignProvider(
    QStringLiteral("inAppLyricsTextAlignProvider"), [](ProviderRef &ref) {
        return fieldView<Qt::Alignment>(
            ref, inAppLyricsTextAlignProvider,
            [](const PlayerPreferences &p) { return textAlignFor(p.inAppLyricsAlignment); }, Qt::AlignHCenter);
    });

const Provider<DesktopLyricsLineMode> desktopLyricsLineModeProvider(QStringLiteral("desktopLyricsLineModeProvider"), [](ProviderRef &ref) {
    return fieldView<DesktopLyricsLineMode>(ref, desktopLyricsLineModeProvider, [](const PlayerPreferences &p) { return p.desktopLyricsLineMode; }, DesktopLyricsLineMode::singleLine);
});

// Hands on the count as the record holds it, with no range check at this point.
const Provider<int> inAppLyricsLineCountProvider(QStringLiteral("inAppLyricsLineCountProvider"), [](ProviderRef &ref) {
    return fieldView<int>(ref, inAppLyricsLineCountProvider, [](const PlayerPreferences &p) { return p.inAppLyricsLineCount; }, 1);
});

const Provider<bool> lyricsScreenKeepAwakeProvider(QStringLiteral("lyricsScreenKeepAwakeProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, lyricsScreenKeepAwakeProvider, [](const PlayerPreferences &p) { return p.lyricsScreenKeepAwake; }, false);
});

const Provider<bool> desktopLyricsPositionLockedProvider(QStringLiteral("desktopLyricsPositionLockedProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, desktopLyricsPositionLockedProvider, [](const PlayerPreferences &p) { return p.desktopLyricsPositionLocked; }, false);
});

const Provider<bool> audiobookModeEnabledProvider(QStringLiteral("audiobookModeEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, audiobookModeEnabledProvider, [](const PlayerPreferences &p) { return p.audiobookModeEnabled; }, false);
});

// Independent of audiobookModeEnabledProvider: the two read different fields and nothing here
// reconciles them. Without a record they give music and false.
const Provider<PlayerMode> playerModeProvider(QStringLiteral("playerModeProvider"), [](ProviderRef &ref) {
    return fieldView<PlayerMode>(ref, playerModeProvider, [](const PlayerPreferences &p) { return p.playerMode; }, PlayerMode::music);
});

const Provider<bool> foldersBrowseEnabledProvider(QStringLiteral("foldersBrowseEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, foldersBrowseEnabledProvider, [](const PlayerPreferences &p) { return p.foldersBrowseEnabled; }, false);
});

const Provider<bool> musicDownloadSearchEnabledProvider(QStringLiteral("musicDownloadSearchEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, musicDownloadSearchEnabledProvider, [](const PlayerPreferences &p) { return p.musicDownloadSearchEnabled; }, false);
});

const Provider<bool> autoHideLibraryChromeProvider(QStringLiteral("autoHideLibraryChromeProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, autoHideLibraryChromeProvider, [](const PlayerPreferences &p) { return p.autoHideLibraryChrome; }, false);
});

// Reads compactModeEnabled, a different field from the compactUiEnabled of the next view. The
// names are close, so check which one a caller means.
const Provider<bool> compactModeEnabledProvider(QStringLiteral("compactModeEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, compactModeEnabledProvider, [](const PlayerPreferences &p) { return p.compactModeEnabled; }, false);
});

const Provider<bool> compactUiEnabledProvider(QStringLiteral("compactUiEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, compactUiEnabledProvider, [](const PlayerPreferences &p) { return p.compactUiEnabled; }, false);
});

const Provider<bool> showPlaybackInfoChipsProvider(QStringLiteral("showPlaybackInfoChipsProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, showPlaybackInfoChipsProvider, [](const PlayerPreferences &p) { return p.showPlaybackInfoChips; }, true);
});

const Provider<PlayerSecondScreen> playerSecondScreenProvider(QStringLiteral("playerSecondScreenProvider"), [](ProviderRef &ref) {
    return fieldView<PlayerSecondScreen>(ref, playerSecondScreenProvider, [](const PlayerPreferences &p) { return p.secondScreen; }, PlayerSecondScreen::lyrics);
});

const Provider<DesktopPlayerSidePanel> desktopPlayerSidePanelProvider(QStringLiteral("desktopPlayerSidePanelProvider"), [](ProviderRef &ref) {
    return fieldView<DesktopPlayerSidePanel>(ref, desktopPlayerSidePanelProvider, [](const PlayerPreferences &p) { return p.desktopSidePanel; }, DesktopPlayerSidePanel::lyrics);
});

// The whole set is one value: adding or removing a single section rebuilds every watcher. Until a
// record is there, all sections are included.
const Provider<PlayerInfoSectionSet> playerInfoSectionsProvider(QStringLiteral("playerInfoSectionsProvider"), [](ProviderRef &ref) {
    return fieldView<PlayerInfoSectionSet>(ref, playerInfoSectionsProvider, [](const PlayerPreferences &p) { return p.infoSections; }, PlayerInfoSectionSet::all());
});

const Provider<bool> notificationLyricsAboveTitleProvider(QStringLiteral("notificationLyricsAboveTitleProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, notificationLyricsAboveTitleProvider, [](const PlayerPreferences &p) { return p.notificationLyricsAboveTitle; }, false);
});

const Provider<bool> closeToTrayProvider(QStringLiteral("closeToTrayProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, closeToTrayProvider, [](const PlayerPreferences &p) { return p.closeToTray; }, false);
});

// The fallback is a fraction just below 1, whereas the volume views below fall back to 100.0.
const Provider<double> initialRailBackgroundOpacityProvider(QStringLiteral("initialRailBackgroundOpacityProvider"), [](ProviderRef &ref) {
    return fieldView<double>(ref, initialRailBackgroundOpacityProvider, [](const PlayerPreferences &p) { return p.initialRailBackgroundOpacity; }, 0.92);
});

// Music and audiobook volume are separate fields with equal fallbacks, so a change to one leaves
// watchers of the other alone.
const Provider<double> musicVolumeProvider(QStringLiteral("musicVolumeProvider"), [](ProviderRef &ref) {
    return fieldView<double>(ref, musicVolumeProvider, [](const PlayerPreferences &p) { return p.musicVolume; }, 100.0);
});

const Provider<double> audiobookVolumeProvider(QStringLiteral("audiobookVolumeProvider"), [](ProviderRef &ref) {
    return fieldView<double>(ref, audiobookVolumeProvider, [](const PlayerPreferences &p) { return p.audiobookVolume; }, 100.0);
});

const Provider<bool> concurrentPlaybackEnabledProvider(QStringLiteral("concurrentPlaybackEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, concurrentPlaybackEnabledProvider, [](const PlayerPreferences &p) { return p.concurrentPlaybackEnabled; }, false);
});

// On by default, while liquidGlassEnabledProvider below is off. The two flags are read separately,
// and neither implies the other.
const Provider<bool> glassNavigationEnabledProvider(QStringLiteral("glassNavigationEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, glassNavigationEnabledProvider, [](const PlayerPreferences &p) { return p.glassNavigationEnabled; }, true);
});

const Provider<bool> liquidGlassEnabledProvider(QStringLiteral("liquidGlassEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, liquidGlassEnabledProvider, [](const PlayerPreferences &p) { return p.liquidGlassEnabled; }, false);
});

// The record's field is called layoutStyle, without the prefix the provider carries.
const Provider<PlayerLayoutStyle> playerLayoutStyleProvider(QStringLiteral("playerLayoutStyleProvider"), [](ProviderRef &ref) {
    return fieldView<PlayerLayoutStyle>(ref, playerLayoutStyleProvider, [](const PlayerPreferences &p) { return p.layoutStyle; }, PlayerLayoutStyle::glass);
});

const Provider<bool> drivingModeEnabledProvider(QStringLiteral("drivingModeEnabledProvider"), [](ProviderRef &ref) {
    return fieldView<bool>(ref, drivingModeEnabledProvider, [](const PlayerPreferences &p) { return p.drivingModeEnabled; }, false);
});

}  // namespace moravine
