/*
 * Turns the host's CBOR reply into a result per action, and that into the scope and texts for the
 * settings card. fromRaw() checks the shape piece by piece, leaves through badShape() on a
 * mismatch, and hands its lists to the constructor, which removes repeats. scopeOf() then weighs
 * the registered list against the failure reason, and the two text functions look the scope up in
 * the localized texts.
 */
#include "features/shortcuts/domain/global_shortcut_result.h"

#include "l10n/app_localizations.h"
#include <QCborArray>
#include <QCborMap>

namespace moravine {

namespace {

// Reasons are compared exactly with these two. Any other text, such as "unknown" or another error
// code from a failed apply call, leads to appOnly.
const QString kAlreadyRegistered = QStringLiteral("already_registered");
const QString kUnsupportedKey = QStringLiteral("unsupported_key");

// `what` names the part that did not fit, as in "unexpected hot-key reply: registered item". Being
// noreturn, it lets callers use the value right after the check.
[[noreturn]] void badShape(const char *what) {
    throw GlobalShortcutReplyError(std::string("unexpected hot-key reply: ") + what);
}

// Absent and null read as an empty list; anything else must be a list.
QCborArray listMember(const QCborMap &map, const char *key) {
    const QCborValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray()) badShape(key);
    return value.toArray();
}

}  // namespace

GlobalShortcutResult::GlobalShortcutResult(QList<ShortcutAction> registered, QList<Failure> failures) {
    for (ShortcutAction action : registered)
        if (!_registered.contains(action)) _registered.append(action);
    // A repeated action keeps its first place but takes the last reason: next/A, mute/B, next/C
    // becomes next/C, mute/B.
    for (auto &failure : failures) {
        bool replaced = false;
        for (auto &existing : _failures) {
            if (existing.first == failure.first) {
                existing.second = failure.second;
                replaced = true;
            }
        }
        if (!replaced) _failures.append(std::move(failure));
    }
}

const GlobalShortcutResult &GlobalShortcutResult::empty() {
    // One shared instance, built on first use, so the returned reference stays valid after the
    // call.
    static const GlobalShortcutResult none;
    return none;
}

GlobalShortcutResult GlobalShortcutResult::fromRaw(const QCborValue &raw) {
    if (raw.isUndefined() || raw.isNull()) return empty();
    if (!raw.isMap()) badShape("not a map");
    const QCborMap map = raw.toMap();

    QList<ShortcutAction> registered;
    for (const QCborValue &item : listMember(map, "registered")) {
        // Null items and unknown names are skipped, other types are not: ["next", null, "foo"]
        // gives just next, while a number in the list throws.
        if (item.isNull() || item.isUndefined()) continue;
        if (!item.isString()) badShape("registered item");
        if (const auto action = shortcutActionFromName(item.toString())) registered.append(*action);
    }

    QList<Failure> failures;
    for (const QCborValue &item : listMember(map, "failures")) {
        if (!item.isMap()) badShape("failures item");
        const QCborMap failure = item.toMap();
        const QCborValue name = failure.value(QLatin1String("action"));
        const QCborValue reason = failure.value(QLatin1String("reason"));
        // Both types are checked before the name is looked up, so a reason of the wrong type
        // throws even when the entry's action is unknown.
        if (!name.isNull() && !name.isUndefined() && !name.isString()) badShape("failure action");
        if (!reason.isNull() && !reason.isUndefined() && !reason.isString()) badShape("failure reason");
        const auto action = shortcutActionFromName(name.toString());
        // A missing or null name reads as an empty text, matches no action, and drops the entry
        // here.
        if (!action) continue;
        failures.append({*action, reason.isString() ? reason.toString() : QStringLiteral("unknown")});
    }
    return GlobalShortcutResult(std::move(registered), std::move(failures));
}

QString GlobalShortcutResult::failureOf(ShortcutAction action) const {
    for (const auto &failure : _failures)
        if (failure.first == action) return failure.second;
    return {};
}

QList<ShortcutAction> GlobalShortcutResult::alreadyTaken() const {
    QList<ShortcutAction> taken;
    for (const auto &failure : _failures)
        if (failure.second == kAlreadyRegistered) taken.append(failure.first);
    return taken;
}

GlobalShortcutScope GlobalShortcutResult::scopeOf(ShortcutAction action) const {
    // Registration wins when the host lists an action both ways, since the constructor does not
    // compare the two lists. An action in neither list has an empty reason and ends as appOnly.
    if (isRegistered(action)) return GlobalShortcutScope::global;
    const QString reason = failureOf(action);
    if (reason == kUnsupportedKey) return GlobalShortcutScope::unsupportedKey;
    if (reason == kAlreadyRegistered) return GlobalShortcutScope::taken;
    return GlobalShortcutScope::appOnly;
}

QString globalShortcutScopeText(GlobalShortcutScope scope) {
    const AppLocalizations &t = AppLocalizations::of();
    // There is no default label: appOnly breaks out to the last return, which also serves a value
    // outside the enum. The tooltip function below is built the same way.
    switch (scope) {
    case GlobalShortcutScope::global: return t.text(QStringLiteral("shortcuts.scope.global"));
    case GlobalShortcutScope::unsupportedKey: return t.text(QStringLiteral("shortcuts.scope.unsupportedKey"));
    case GlobalShortcutScope::taken: return t.text(QStringLiteral("shortcuts.scope.taken"));
    case GlobalShortcutScope::appOnly: break;
    }
    return t.text(QStringLiteral("shortcuts.scope.appOnly"));
}

QString globalShortcutScopeTooltip(GlobalShortcutScope scope) {
    const AppLocalizations &t = AppLocalizations::of();
    switch (scope) {
    case GlobalShortcutScope::global: return t.text(QStringLiteral("shortcuts.scopeTip.global"));
    case GlobalShortcutScope::unsupportedKey: return t.text(QStringLiteral("shortcuts.scopeTip.unsupportedKey"));
    case GlobalShortcutScope::taken: return t.text(QStringLiteral("shortcuts.scopeTip.taken"));
    case GlobalShortcutScope::appOnly: break;
    }
    return t.text(QStringLiteral("shortcuts.scopeTip.appOnly"));
}

}  // namespace moravine
