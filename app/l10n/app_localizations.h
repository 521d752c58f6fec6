#pragma once
// AppLocalizations: the texts of one language (AppLocalizationsEn or
// AppLocalizationsZh). The active one follows the system's preferred
// languages: Chinese when the first of them that the app offers is Chinese,
// English otherwise. There is no language setting.
//
// C++:  AppLocalizations::of().text("core.appTitle")
//       AppLocalizations::of().text("auth.welcome", {{"name", user}})
// QML:  text: L10n.current.text("core.appTitle")   (see l10n/l10n.h)
//
// Texts are registered per feature in app/l10n/catalog/ (text_catalog.h).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class ActiveLocaleNotifier : public QObject {
    Q_OBJECT
signals:
    void activeChanged();
};

class AppLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read the active texts through L10n.current")
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    Q_PROPERTY(bool isZh READ isZh CONSTANT)

public:
    // The active catalogue.
    static AppLocalizations &of();
    static AppLocalizations &english();
    static AppLocalizations &chinese();

    // "zh" when the first of `preferredLanguages` (BCP 47 or POSIX names, most
    // preferred first) whose language is English or Chinese is Chinese; "en"
    // otherwise.
    static QString resolveLocaleName(const QStringList &preferredLanguages);
    // resolveLocaleName of the system's preferred languages.
    static QString systemLocaleName();
    // Makes "en" or "zh" active (start-up follows the system; tests switch).
    static void setActiveLocaleName(const QString &localeName);
    // Loads Qt's own translations for the active language once the
    // application object exists (switching the language does it too).
    static void installQtTranslations();
    // Emits activeChanged() whenever the active catalogue changes.
    static ActiveLocaleNotifier *notifier();

    // "en" or "zh".
    QString localeName() const { return m_localeName; }
    bool isZh() const { return m_localeName == QLatin1String("zh"); }

    // The text of `key` in this language with every "{name}" replaced by
    // args["name"]. A plural text takes its English form from args["count"].
    // An unknown key returns the key itself (and logs it).
    Q_INVOKABLE QString text(const QString &key, const QVariantMap &args = {}) const;

    // The display helpers, for QML; C++ code uses l10n_helpers.h.
    // `statusCode` is a number, or null/undefined for none.
    Q_INVOKABLE QString apiErrorMessage(const QString &message, const QVariant &statusCode = {}) const;
    // Whether such an error means the server could not be reached at all.
    Q_INVOKABLE bool isOfflineError(const QString &message, const QVariant &statusCode = {}) const;
    Q_INVOKABLE QString trackTitle(const QString &title) const;
    // `artist` is a text, or null/undefined for none.
    Q_INVOKABLE QString trackArtist(const QVariant &artist) const;

protected:
    explicit AppLocalizations(QString localeName);

private:
    QString m_localeName;
};

class AppLocalizationsEn final : public AppLocalizations {
    Q_OBJECT
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
};

class AppLocalizationsZh final : public AppLocalizations {
    Q_OBJECT
public:
    AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}
};

}  // namespace moravine
