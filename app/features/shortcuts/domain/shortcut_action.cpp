/*
 * Maps shortcut actions to names and localized labels, and names back to actions, all from one
 * table. The same names travel over the host channel and form the label keys, so renaming an entry
 * affects both.
 */
#include "features/shortcuts/domain/shortcut_action.h"

#include "l10n/app_localizations.h"

namespace moravine {

namespace {
struct ActionInfo {
    ShortcutAction action;
    const char *name;
};

// Each action's label is the catalogue text "shortcuts.action.<name>".
constexpr ActionInfo kActions[] = {
    {ShortcutAction::playPause, "playPause"},
    {ShortcutAction::next, "next"},
    {ShortcutAction::previous, "previous"},
    {ShortcutAction::volumeUp, "volumeUp"},
    {ShortcutAction::volumeDown, "volumeDown"},
    {ShortcutAction::mute, "mute"},
    {ShortcutAction::seekForward, "seekForward"},
    {ShortcutAction::seekBackward, "seekBackward"},
    {ShortcutAction::toggleFavorite, "toggleFavorite"},
};

// Indexes by the enum's value with no search or range check, so the rows must stand in enum order
// and the values must run from 0 without gaps. playPause, the first row, has to be 0.
const ActionInfo &info(ShortcutAction action) { return kActions[static_cast<int>(action)]; }
}  // namespace

const QList<ShortcutAction> &allShortcutActions() {
    // Built once from the table, so the list follows the row order and a new row appears in it
    // without further edits.
    static const QList<ShortcutAction> all = [] {
        QList<ShortcutAction> list;
        for (const auto &entry : kActions) list.append(entry.action);
        return list;
    }();
    return all;
}

QString shortcutActionName(ShortcutAction action) { return QString::fromLatin1(info(action).name); }

QString shortcutActionLabel(ShortcutAction action) {
    return AppLocalizations::of().text(QStringLiteral("shortcuts.action.") + QLatin1String(info(action).name));
}

// The match is exact, case included: "mute" is found, "Mute" gives nullopt.
std::optional<ShortcutAction> shortcutActionFromName(const QString &name) {
    for (const auto &entry : kActions)
        if (name == QLatin1String(entry.name)) return entry.action;
    return std::nullopt;
}

}  // namespace moravine
