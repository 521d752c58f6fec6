#pragma once
// The host's answer to a registration of system-wide hot keys: which actions
// got one and why the others did not, and what that means per action for
// the settings card (the scope chip).

#include "features/shortcuts/domain/shortcut_action.h"

#include <QCborValue>
#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace moravine {

// The host's reply has a shape that is not a registration result.
class GlobalShortcutReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where one bound action works, as the settings card tells it.
enum class GlobalShortcutScope {
    global,          // registered system-wide
    unsupportedKey,  // the host cannot register this key
    taken,           // another program holds the combination
    appOnly,         // anything else: only while the window has focus
};

class GlobalShortcutResult {
public:
    using Failure = std::pair<ShortcutAction, QString>;

    GlobalShortcutResult() = default;
    GlobalShortcutResult(QList<ShortcutAction> registered, QList<Failure> failures);

    // Nothing registered, no failures.
    static const GlobalShortcutResult &empty();

    // Reads the reply map of "apply". Null gives the empty result; any other
    // shape than {"registered": [text|null...], "failures": [{"action",
    // "reason"}...]} throws GlobalShortcutReplyError. Names that are no
    // action are skipped; a missing reason reads as "unknown"; a later
    // failure of the same action replaces the earlier one.
    static GlobalShortcutResult fromRaw(const QCborValue &raw);

    // In the order the host reported them, without repeats.
    const QList<ShortcutAction> &registered() const { return _registered; }
    // In first-report order, one per action.
    const QList<Failure> &failures() const { return _failures; }

    bool isRegistered(ShortcutAction action) const { return _registered.contains(action); }
    // The reason the host gave for `action`, or an empty text.
    QString failureOf(ShortcutAction action) const;
    // Actions whose reason is "already_registered", in failure order.
    QList<ShortcutAction> alreadyTaken() const;

    GlobalShortcutScope scopeOf(ShortcutAction action) const;

    friend bool operator==(const GlobalShortcutResult &, const GlobalShortcutResult &) = default;

private:
    QList<ShortcutAction> _registered;
    QList<Failure> _failures;
};

// Chip text and tooltip of a scope.
QString globalShortcutScopeText(GlobalShortcutScope scope);
QString globalShortcutScopeTooltip(GlobalShortcutScope scope);

}  // namespace moravine
