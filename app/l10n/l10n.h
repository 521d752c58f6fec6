#pragma once
// L10n: the QML face of the active catalogue.
//
//   import Moravine
//   Text { text: L10n.current.text("core.appTitle") }
//   Text { text: L10n.current.text("auth.welcome", { name: user }) }
//   Text { text: L10n.current.apiErrorMessage(error.message, error.statusCode) }
//
// Bindings that go through `current` are re-evaluated when the active
// language changes. `localeName` is "en" or "zh".

#include "l10n/app_localizations.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(moravine::AppLocalizations *current READ current NOTIFY currentChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY currentChanged)

public:
    explicit L10n(QObject *parent = nullptr);

    AppLocalizations *current() const { return &AppLocalizations::of(); }
    QString localeName() const { return AppLocalizations::of().localeName(); }

signals:
    void currentChanged();
};

}  // namespace moravine
