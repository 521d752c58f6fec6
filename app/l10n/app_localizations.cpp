/*
 * Keeps one object per language and a pointer to the active one, and looks up and fills in texts
 * through them. The pointer starts null: of() picks the language from the system on first use, and
 * setActiveLocaleName moves it and tells the notifier. Both also switch Qt's translator, which
 * needs the application object, so installQtTranslations repeats that step for a language chosen
 * earlier. The error and track helpers turn QML variants into optionals before passing them on.
 */
#include "l10n/app_localizations.h"

#include "l10n/failure_text.h"

#include "core/diagnostics/diag_log.h"
#include "l10n/l10n_helpers.h"
#include "l10n/text_catalog.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>

namespace moravine {

namespace {

// Returns a reference to the pointer itself, so of() and setActiveLocaleName assign the same slot
// through it.
AppLocalizations *&activeSlot() {
    static AppLocalizations *active = nullptr;
    return active;
}

bool isCountOne(const QVariant &count) {
    bool ok = false;
    const double value = count.toDouble(&ok);
    // A missing or non-numeric count fails the conversion and is not one; 1, 1.0 and the text "1"
    // all are.
    return ok && value == 1.0;
}

QString substitute(const QString &text, const QVariantMap &args) {
    if (args.isEmpty() || !text.contains(QLatin1Char('{'))) return text;
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([A-Za-z_][A-Za-z0-9_]*)\})"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto found = args.constFind(m.captured(1));
        // last stays put here, so the unknown placeholder is copied with the next piece: "{a} of
        // {b}" with only a = 3 gives "3", then the tail " of {b}". Inserted values are not
        // searched again, because the matches run over the original text.
        if (found == args.cend()) continue;  // left as written
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += found->toString();
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Qt's own texts (standard dialog buttons, a text field's context menu)
// come from Qt's translations, which follow the chosen language too.
void applyQtTranslations(bool chinese) {
    QCoreApplication *app = QCoreApplication::instance();
    // Returns before anything is recorded, so a later call with the same language still does the
    // work.
    if (!app) return;
    static QPointer<QTranslator> installed;
    static bool installedChinese = false;
    // After a failed load installed is null, so the next request for Chinese tries again.
    if (installed && installedChinese == chinese) return;
    if (installed) {
        // Qt must stop using the translator before it is deleted; the delete also clears the
        // QPointer, which leaves installed null for English.
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installedChinese = chinese;
    if (!chinese) return;
    auto *translator = new QTranslator(app);
    // "qt_zh_CN" gathers the base, declarative and other module catalogues.
    if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        DiagLog::diagnostic(QStringLiteral("l10n"), QStringLiteral("qt_translations_missing"));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

}  // namespace

AppLocalizations::AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

AppLocalizations &AppLocalizations::english() {
    static AppLocalizationsEn instance;
    // The object is static, so a QML engine that is handed it must not garbage-collect it.
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return instance;
}

AppLocalizations &AppLocalizations::chinese() {
    static AppLocalizationsZh instance;
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return instance;
}

AppLocalizations &AppLocalizations::of() {
    AppLocalizations *&active = activeSlot();
    if (!active) {
        active = systemLocaleName() == QLatin1String("zh") ? &chinese() : &english();
        applyQtTranslations(active->isZh());
    }
    return *active;
}

QString AppLocalizations::resolveLocaleName(const QStringList &preferredLanguages) {
    for (const QString &name : preferredLanguages) {
        // QLocale maps retired codes to current ones ("iw" -> Hebrew).
        const QLocale::Language language = QLocale(name).language();
        // Languages the app does not offer are passed over: fr-FR, zh-CN, en-US gives "zh".
        if (language == QLocale::Chinese) return QStringLiteral("zh");
        if (language == QLocale::English) return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

void AppLocalizations::installQtTranslations() { applyQtTranslations(of().isZh()); }

QString AppLocalizations::systemLocaleName() { return resolveLocaleName(QLocale::system().uiLanguages()); }

void AppLocalizations::setActiveLocaleName(const QString &localeName) {
    Q_ASSERT(localeName == QLatin1String("en") || localeName == QLatin1String("zh"));
    AppLocalizations *next = localeName == QLatin1String("zh") ? &chinese() : &english();
    AppLocalizations *&active = activeSlot();
    // Runs before the equality check, so naming the language that is already active can still load
    // Qt's texts, and before the signal, so slots find both switched.
    applyQtTranslations(next->isZh());
    if (active == next) return;
    active = next;
    emit notifier()->activeChanged();
}

ActiveLocaleNotifier *AppLocalizations::notifier() {
    static ActiveLocaleNotifier instance;
    return &instance;
}

QString AppLocalizations::text(const QString &key, const QVariantMap &args) const {
    const TextEntry *entry = TextCatalog::find(key);
    if (!entry) {
        DiagLog::warn(QStringLiteral("l10n"), QStringLiteral("missing_text"), {{QStringLiteral("key"), key}});
        return key;
    }
    const char *form = isZh() ? entry->zh : entry->en;
    // Only English has a separate singular: count 1 takes enOne if the entry has one, while 2 or
    // no count keeps the general form.
    if (!isZh() && entry->enOne && isCountOne(args.value(QStringLiteral("count")))) form = entry->enOne;
    return substitute(QString::fromUtf8(form), args);
}

QString AppLocalizations::apiErrorMessage(const QString &message, const QVariant &statusCode) const {
    std::optional<int> status;
    bool ok = false;
    const int code = statusCode.toInt(&ok);
    // Null means no status whatever toInt reports, so it never turns into status 0.
    if (ok && !statusCode.isNull()) status = code;
    return ApiErrorL10n::localizedMessage(ApiError(message, status), *this);
}

bool AppLocalizations::isOfflineError(const QString &message, const QVariant &statusCode) const {
    bool ok = false;
    const int code = statusCode.toInt(&ok);
    const std::optional<int> status = ok && !statusCode.isNull() ? std::optional<int>(code) : std::nullopt;
    return FailureText::isOffline(ApiError(message, status));
}

QString AppLocalizations::trackTitle(const QString &title) const { return TrackL10n::localizedTitle(title, *this); }

QString AppLocalizations::trackArtist(const QVariant &artist) const {
    std::optional<QString> value;
    // QML's undefined arrives as an invalid variant and null as a null one; both leave the artist
    // empty instead of becoming an empty text.
    if (artist.isValid() && !artist.isNull()) value = artist.toString();
    return TrackL10n::localizedArtist(value, *this);
}

}  // namespace moravine
