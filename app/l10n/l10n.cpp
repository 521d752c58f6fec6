/*
 * Runs the Qt translation setup, then relays locale changes to bindings as currentChanged.
 */
#include "l10n/l10n.h"

namespace moravine {

L10n::L10n(QObject *parent) : QObject(parent) {
    AppLocalizations::installQtTranslations();
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &L10n::currentChanged);
}

}  // namespace moravine
