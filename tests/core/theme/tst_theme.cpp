// The theme follows the preference record: dark while it loads (or after a
// failed load), the record's mode once it is there, with an animated move;
// the glass effect switches the surface tables; compact UI scales text.

#include "core/async/completer.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/theme/theme.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "l10n/app_localizations.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <cmath>
#include <stdexcept>

using namespace moravine;
using namespace moravine::test;

namespace {

// A record store whose first load waits until the test releases it.
class GatedRepository : public PlayerPreferencesRepository {
public:
    // Handed out by load() and replaced by save(), so a test fills it in before opening the gate.
    PlayerPreferences record;
    // Looked at only after the gate opens, so a failing load also passes through the loading state
    // first.
    bool failLoad = false;
    Completer<void> gate;

    // The coroutine suspends on the gate, which lets a test inspect the theme while the load is
    // still pending. The record is copied after the wait, so what counts is its content when the
    // load resumes. An exception thrown here reaches whoever awaits the task.
    QCoro::Task<PlayerPreferences> load() override {
        auto wait = gate.future();
        co_await wait;
        if (failLoad) throw std::runtime_error("store unreadable");
        co_return PlayerPreferences(record);
    }
    // Saving does not wait for the gate; the new record is in place as soon as the body has run.
    QCoro::Task<void> save(PlayerPreferences preferences) override {
        record = preferences;
        co_return;
    }
};

// Keeps the alpha byte, unlike QColor::rgb(), so a comparison with 0xFF090B13 also proves that the
// colour is opaque.
QRgb argb(const QColor &c) { return c.rgba(); }


}  // namespace

// Tests of the live theme create the scope first, bind the wiring, put any override in place and
// only then construct the Theme, so that it finds the replaced providers. Being declared later,
// the theme is also destroyed before its scope. The table tests skip all this and call
// ThemeData::build directly.
class ThemeTest : public QObject {
    Q_OBJECT
private slots:
    void darkWhileLoadingThenTheRecordsModeAnimated() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        auto repository = std::make_shared<GatedRepository>();
        // Light is the opposite of the look shown while loading, so the arrival of the record is
        // visible as a change.
        repository->record.themeMode = ThemeMode::light;
        scope.container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider,
                                                                         repository);
        Theme theme;
        QVERIFY(theme.dark());
        QVERIFY(!theme.preferencesLoaded());
        QCOMPARE(argb(theme.pageBackground()), 0xFF090B13u);
        // A copy, taken before the gate opens, to serve as the starting point of the animation
        // checks below.
        const ThemeData darkShown = theme.shown();

        repository->gate.complete();
        // The load resumes through the event loop, which QTRY_VERIFY keeps running while it polls.
        QTRY_VERIFY(theme.preferencesLoaded());
        QVERIFY(!theme.dark());  // the target switches at once
        QVERIFY(theme.animating());
        QCOMPARE(theme.animationDuration(), 200);
        QVERIFY(theme.target() == theme.lightTheme());

        // On the way, every colour lies between the dark and the light value.
        QTRY_VERIFY(!(theme.shown() == darkShown) || !theme.animating());
        // The animation lasts only 200 ms and may be over before the poll above returns on a slow
        // machine. That is why the wait also accepts a finished animation, and why the in-between
        // check runs only while one is in progress.
        if (theme.animating()) {
            const QColor mid = theme.shown().pageBackground;
            const QColor from = darkShown.pageBackground, to = theme.lightTheme().pageBackground;
            // The red channel of the page background is the sample: it starts at 0x09 in the dark
            // look and has to stay between that and the light surface's red.
            QVERIFY(mid.red() >= from.red() && mid.red() <= to.red());
        }
        QTRY_VERIFY(!theme.animating());
        QVERIFY(theme.shown() == theme.lightTheme());
        QCOMPARE(theme.pageBackground(), theme.lightTheme().surface);  // light without glass
        QCOMPARE(theme.themeMode(), QStringLiteral("light"));
    }

    // A light theme's first frame is light: the stored mode is read at once,
    // before the preference record has loaded.
    void storedModeShowsBeforeTheRecordLoads() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        const QString key = QStringLiteral("player_preferences.theme_mode.v1");
        auto store = scope.container().read(preferenceStoreProvider);
        // The mode has to be in the store before the Theme is constructed, since the test is about
        // what the theme shows from its first moment.
        store->set(key, PreferenceValue(QStringLiteral("light")));
        auto repository = std::make_shared<GatedRepository>();
        repository->record.themeMode = ThemeMode::light;
        scope.container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider,
                                                                         repository);
        Theme theme;
        // The states before and after the load are collected in locals and checked only after the
        // key has been removed: a failing QVERIFY returns from the function at once and would skip
        // the removal.
        const bool darkBeforeLoad = theme.dark();
        const bool loadedBeforeLoad = theme.preferencesLoaded();
        const bool shownLight = theme.shown() == theme.lightTheme();
        repository->gate.complete();
        QTRY_VERIFY(theme.preferencesLoaded());
        // Stored mode and record are both light, so the finished load must not start a move.
        const bool animatedAfterLoad = theme.animating();
        store->remove(key);
        QVERIFY(!loadedBeforeLoad);
        QVERIFY(!darkBeforeLoad);
        QVERIFY(shownLight);
        QVERIFY(!theme.dark());
        QVERIFY(!animatedAfterLoad);  // nothing to move to
    }

    void failedLoadStaysDarkAndStandard() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        auto repository = std::make_shared<GatedRepository>();
        // Light mode and compact UI both differ from the expected result, so any use of this
        // record in spite of the failed load would show up in the checks below.
        repository->record.themeMode = ThemeMode::light;
        repository->record.compactUiEnabled = true;
        repository->failLoad = true;
        scope.container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider,
                                                                         repository);
        Theme theme;
        auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
        repository->gate.complete();
        // The error on the controller is the sign that the load has ended; checking the theme
        // earlier would only test the loading state.
        QTRY_VERIFY(controller->hasError());
        QVERIFY(theme.dark());
        QVERIFY(!theme.compact());
        QCOMPARE(theme.textScale(), 1.0);
        QCOMPARE(theme.themeMode(), QStringLiteral("dark"));
    }

    // The glass look of every surface, light and dark.
    void glassTables_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QRgb>("rgb");
        QTest::addColumn<double>("alpha");
        // Names each row after mode and field, such as "dark cardColor". The colour is given as
        // six digits without alpha, because the alpha has a column of its own. The field name must
        // be one that valueOf() knows.
        const auto row = [](bool dark, const char *field, QRgb rgb, double alpha) {
            QTest::addRow("%s %s", dark ? "dark" : "light", field) << dark << QString::fromLatin1(field) << rgb << alpha;
        };
        row(true, "pageBackground", 0x090B13, 1.0);
        row(false, "pageBackground", 0xF2F0F7, 1.0);
        row(true, "cardColor", 0xFFFFFF, 0.07);
        row(false, "cardColor", 0xFFFFFF, 0.10);
        row(true, "cardShadowColor", 0x000000, 0.32);
        row(false, "cardShadowColor", 0x000000, 0.12);
        row(true, "cardBorderColor", 0xFFFFFF, 0.22);
        row(false, "cardBorderColor", 0x000000, 0.06);
        row(true, "dialogColor", 0x25232E, 0.92);
        row(false, "dialogColor", 0xF7F5FA, 0.93);
        row(true, "sheetColor", 0x25232E, 0.94);
        row(false, "sheetColor", 0xF7F5FA, 0.95);
        row(true, "menuColor", 0x25232E, 0.96);
        row(false, "menuColor", 0xF7F5FA, 0.97);
        row(true, "chipColor", 0xFFFFFF, 0.08);
        row(false, "chipColor", 0xFFFFFF, 0.16);
        row(true, "chipDisabledColor", 0xFFFFFF, 0.05);
        row(false, "chipDisabledColor", 0xFFFFFF, 0.08);
        row(true, "chipBorderColor", 0xFFFFFF, 0.18);
        row(false, "chipBorderColor", 0x000000, 0.07);
        row(false, "switchThumbOnColor", 0xFFFFFF, 1.0);
        row(true, "switchTrackOffColor", 0xFFFFFF, 0.10);
        // The pale glass shows an off switch in grey, not white on white.
        row(false, "switchTrackOffColor", 0x000000, 0.08);
        row(false, "switchThumbOffColor", 0x000000, 0.42);
        row(true, "switchOutlineOnColor", 0xFFFFFF, 0.34);
        row(false, "switchOutlineOnColor", 0xFFFFFF, 0.62);
        row(true, "switchOutlineOffColor", 0xFFFFFF, 0.20);
        row(false, "switchOutlineOffColor", 0x000000, 0.30);
        row(true, "radioFillColor", 0xFFFFFF, 0.08);
        row(false, "radioFillColor", 0xFFFFFF, 0.16);
        // With alpha 0 the colour itself is not compared, so the black given here is only a
        // filler.
        row(false, "radioSelectedFillColor", 0x000000, 0.0);
        row(true, "radioRingColor", 0xFFFFFF, 0.24);
        row(false, "radioRingColor", 0x000000, 0.10);
        row(true, "segmentedColor", 0xFFFFFF, 0.08);
        row(false, "segmentedColor", 0xFFFFFF, 0.14);
        row(true, "segmentedBorderColor", 0xFFFFFF, 0.18);
        row(false, "segmentedBorderColor", 0x000000, 0.07);
        row(true, "iconButtonColor", 0xFFFFFF, 0.88);
    }

    void glassTables() {
        QFETCH(bool, dark);
        QFETCH(QString, field);
        QFETCH(QRgb, rgb);
        QFETCH(double, alpha);
        // Built straight from a scheme with glass switched on, so neither preferences nor
        // animation can influence the values.
        const ThemeData d = ThemeData::build(ColorScheme::fromSeed(QColor(0xFF9A7DFF), dark), true);
        const QColor c = valueOf(d, field);
        // QColor::rgb() always sets the top byte to 0xFF; the mask removes it to match the
        // six-digit values of the table. A fully transparent colour has no visible RGB, so it is
        // left out.
        if (alpha > 0) QCOMPARE(c.rgb() & 0xFFFFFF, rgb);
        // The tolerance is just above one 8-bit step (1/255, about 0.0039). An alpha of 0.07
        // stored as 18/255 = 0.0706 therefore still passes.
        QVERIFY2(std::abs(c.alphaF() - alpha) < 0.004, qPrintable(QString::number(c.alphaF())));
    }

    // Colours tied to the primary colour follow the scheme's own primary.
    void glassTintsFollowThePrimary() {
        for (bool dark : {false, true}) {
            // A different seed from the one in the glass table, so a tint fixed to that table's
            // accent would fail here.
            const ColorScheme s = ColorScheme::fromSeed(QColor(0xFF2E90FA), dark);
            const ThemeData d = ThemeData::build(s, true);
            // rgb() leaves out the alpha, so this compares the tint alone; its strength, which
            // differs between light and dark, is checked separately on the next line.
            QCOMPARE(d.chipSelectedColor.rgb(), s.primary.rgb());
            QVERIFY(std::abs(d.chipSelectedColor.alphaF() - (dark ? 0.32 : 0.2)) < 0.004);
            QVERIFY(std::abs(d.switchTrackOnColor.alphaF() - (dark ? 0.55 : 0.42)) < 0.004);
            QVERIFY(std::abs(d.segmentedSelectedColor.alphaF() - (dark ? 0.32 : 0.2)) < 0.004);
            QCOMPARE(d.menuRadius, 18.0);
            QCOMPARE(d.dialogRadius, 26.0);
            QCOMPARE(d.cardRadius, 26.0);
            QCOMPARE(d.cardElevation, 2.0);
            QCOMPARE(d.cardBorderWidth, 0.8);
            QVERIFY(d.chipFullyRounded);
        }
    }

    // Without glass the controls keep their standard look from the scheme.
    void plainKeepsTheStandardLook() {
        for (bool dark : {false, true}) {
            const ColorScheme s = ColorScheme::fromSeed(QColor(0xFF9A7DFF), dark);
            const ThemeData d = ThemeData::build(s, false);
            // In the dark look the page and card colours are fixed values that do not depend on
            // the seed, while the light look takes both from the scheme.
            QCOMPARE(d.pageBackground, dark ? QColor(0xFF090B13) : s.surface);
            QCOMPARE(d.cardColor, dark ? QColor(0xFF171A29) : s.surfaceContainer);
            QCOMPARE(d.cardElevation, 0.0);
            QCOMPARE(d.cardBorderWidth, 0.0);
            // The corner radius is the same as with glass; elevation and border are what fall to
            // zero without it.
            QCOMPARE(d.cardRadius, 26.0);
            QCOMPARE(d.dialogColor, s.surfaceContainerHigh);
            QCOMPARE(d.menuColor, s.surfaceContainer);
            QCOMPARE(d.chipSelectedColor, s.secondaryContainer);
            QCOMPARE(d.switchTrackOnColor, s.primary);
            QCOMPARE(d.segmentedSelectedColor, s.secondaryContainer);
            QVERIFY(!d.chipFullyRounded);
        }
    }

    // Passing messages are never a light box in the dark theme, and their
    // words stand out from them in every look.
    void toastsFollowTheTheme() {
        // Relative luminance from 0 for black to 1 for white. Each channel is linearised before
        // weighting, because the contrast ratio below is defined on linear light.
        const auto luminance = [](const QColor &c) {
            const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        for (bool glass : {false, true}) {
            for (bool dark : {false, true}) {
                const ColorScheme s = ColorScheme::fromSeed(QColor(0xFF9A7DFF), dark);
                const ThemeData d = ThemeData::build(s, glass);
                const double box = luminance(d.toastColor), words = luminance(d.onToastColor);
                // Only the dark theme limits the brightness of the box; the light theme is free to
                // use either a pale or a dark one.
                if (dark) QVERIFY2(box < 0.2, qPrintable(d.toastColor.name()));
                // Taking the larger value as numerator makes the ratio independent of whether the
                // words or the box are lighter. A box at 0.1 with words at 0.9 gives 0.95 / 0.15,
                // about 6.3, which passes the limit of 4.5.
                const double contrast = (std::max(box, words) + 0.05) / (std::min(box, words) + 0.05);
                QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2").arg(d.onToastColor.name(), d.toastColor.name())));
            }
        }
    }

    // The glass preference reaches the theme, which moves to the glass tables.
    void glassPreferenceSwitchesTheTheme() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        Theme theme;
        auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
        // Waits for the stored record first, so the plain look checked next belongs to loaded
        // preferences and not to the loading state.
        awaitTask(controller->loadedRecord());
        QTRY_VERIFY(!theme.animating());
        QVERIFY(!theme.glass());
        QCOMPARE(theme.cardColor(), QColor(0xFF171A29));
        awaitTask(controller->setLiquidGlassEnabled(true));
        QTRY_VERIFY(theme.glass());
        // The glass flag changes before the shown colours have arrived, so the card colour is read
        // only after the move ends; until then it may be a mixture of both looks.
        QTRY_VERIFY(!theme.animating());
        // Only the RGB part is compared, since the glass card is a translucent white whose alpha
        // the table test covers.
        QCOMPARE(theme.cardColor().rgb() & 0xFFFFFF, 0xFFFFFFu);
        QVERIFY(theme.shown() == theme.darkTheme());
        QVERIFY(theme.darkTheme().glass && theme.lightTheme().glass);  // both themes rebuilt
        // The way back has to end at exactly the plain card colour seen at the start.
        awaitTask(controller->setLiquidGlassEnabled(false));
        QTRY_VERIFY(!theme.glass());
        QTRY_VERIFY(!theme.animating());
        QCOMPARE(theme.cardColor(), QColor(0xFF171A29));
    }

    void accentSeedDrivesTheScheme() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        Theme theme;
        auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
        awaitTask(controller->setAccentScheme(PlayerAccentScheme::mint));
        // The seed is polled because the theme may take up the new preference only after the
        // setter's task has finished.
        QTRY_COMPARE(theme.accentSeed(), QColor(0xFF10B981));
        QTRY_VERIFY(!theme.animating());
        // The expected primary comes from the dark scheme, as this test never sets a theme mode.
        QCOMPARE(theme.primary(), ColorScheme::fromSeed(QColor(0xFF10B981), true).primary);
    }

    void compactTextScaleRule_data() {
        QTest::addColumn<double>("ambient");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("expected");
        // The expected values fit a factor of 0.92 with a floor of 0.8: 1.0 becomes 0.92, while
        // 0.85 would become 0.782 and is lifted to 0.8. An ambient scale of 1.3 stays as it is
        // instead of shrinking to 1.196, and with compact off nothing changes, not even below the
        // floor.
        QTest::newRow("compact 1.0") << 1.0 << true << 0.92;
        QTest::newRow("compact 0.85 raised to 0.8") << 0.85 << true << 0.8;
        QTest::newRow("compact 1.3 kept") << 1.3 << true << 1.3;
        QTest::newRow("compact 0.5 raised to 0.8") << 0.5 << true << 0.8;
        QTest::newRow("off 0.85 untouched") << 0.85 << false << 0.85;
        QTest::newRow("off 1.0 untouched") << 1.0 << false << 1.0;
    }

    void compactTextScaleRule() {
        QFETCH(double, ambient);
        QFETCH(bool, compact);
        QFETCH(double, expected);
        // A relative comparison, because a product such as 1.0 * 0.92 need not match the literal
        // bit for bit. It suits these rows since no expected value is zero.
        QVERIFY(qFuzzyCompare(compactTextScale(ambient, compact), expected));
    }

    void compactPreferenceScalesTextAndDensity() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        Theme theme;
        QCOMPARE(theme.visualDensity(), 0);
        auto controller = ProviderContainer::instance().read(playerPreferencesProvider);
        awaitTask(controller->setCompactUiEnabled(true));
        QTRY_VERIFY(theme.compact());
        QCOMPARE(theme.visualDensity(), -2);
        // No ambient scale has been set yet, so 0.92 corresponds to the "compact 1.0" row of the
        // rule above.
        QVERIFY(qFuzzyCompare(theme.textScale(), 0.92));
        // A changed ambient scale takes effect at once, without waiting for events. At 1.3 the
        // compact rule leaves the text alone, so the same value is expected again after compact is
        // switched off.
        theme.setAmbientTextScale(1.3);
        QVERIFY(qFuzzyCompare(theme.textScale(), 1.3));
        awaitTask(controller->setCompactUiEnabled(false));
        QTRY_VERIFY(!theme.compact());
        QVERIFY(qFuzzyCompare(theme.textScale(), 1.3));
    }

    void titleFollowsTheLocale() {
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        Theme theme;
        // Attached before the first locale change so that the resulting signal is recorded.
        QSignalSpy spy(&theme, &Theme::changed);
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Read directly after the switch with no event loop in between, so the title has to follow
        // the locale synchronously.
        QCOMPARE(theme.title(), QStringLiteral("岚舟"));
        QVERIFY(!spy.isEmpty());
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        QCOMPARE(theme.title(), QStringLiteral("Moravine"));
    }

private:
    // Turns the field names of the glass table into members of ThemeData through pointers to
    // members, which lets one test body check every row. A new field in the table needs an entry
    // here as well.
    static QColor valueOf(const ThemeData &d, const QString &field) {
        const std::pair<const char *, QColor ThemeData::*> fields[] = {
            {"pageBackground", &ThemeData::pageBackground},
            {"cardColor", &ThemeData::cardColor},
            {"cardShadowColor", &ThemeData::cardShadowColor},
            {"cardBorderColor", &ThemeData::cardBorderColor},
            {"dialogColor", &ThemeData::dialogColor},
            {"sheetColor", &ThemeData::sheetColor},
            {"menuColor", &ThemeData::menuColor},
            {"chipColor", &ThemeData::chipColor},
            {"chipDisabledColor", &ThemeData::chipDisabledColor},
            {"chipBorderColor", &ThemeData::chipBorderColor},
            {"switchThumbOnColor", &ThemeData::switchThumbOnColor},
            {"switchThumbOffColor", &ThemeData::switchThumbOffColor},
            {"switchTrackOffColor", &ThemeData::switchTrackOffColor},
            {"switchOutlineOnColor", &ThemeData::switchOutlineOnColor},
            {"switchOutlineOffColor", &ThemeData::switchOutlineOffColor},
            {"radioFillColor", &ThemeData::radioFillColor},
            {"radioSelectedFillColor", &ThemeData::radioSelectedFillColor},
            {"radioRingColor", &ThemeData::radioRingColor},
            {"segmentedColor", &ThemeData::segmentedColor},
            {"segmentedBorderColor", &ThemeData::segmentedBorderColor},
            {"iconButtonColor", &ThemeData::iconButtonColor},
        };
        for (const auto &[name, member] : fields)
            if (field == QLatin1String(name)) return d.*member;
        // Ends the whole test program, so a misspelt field name cannot pass unnoticed. Since
        // qFatal does not return, no value is needed after it.
        qFatal("unknown field");
    }
};

MORAVINE_TEST_MAIN(ThemeTest)
#include "tst_theme.moc"
