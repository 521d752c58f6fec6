/*
 * Gives each attached object the enabled, dark and backdrop values that hold at its item, and
 * caches them in _effective. The static map s_all links owners to their scopes, and resolveFor()
 * looks items up in it while climbing the parent chain. A setter or reset changes only the
 * object's own value, then refreshAll() has the registered scopes recompute and signal what
 * differs. A move in the item tree reaches refresh() through the parentChanged connections
 * instead.
 */
#include "core/widgets/liquid_glass_scope.h"

#include <QQmlEngine>


namespace moravine {

std::unordered_map<const QObject *, LiquidGlassScope *> LiquidGlassScope::s_all;

LiquidGlassScope::LiquidGlassScope(QObject *owner) : QObject(owner), _item(qobject_cast<QQuickItem *>(owner)) {
    s_all[owner] = this;
    refresh();
}

LiquidGlassScope::~LiquidGlassScope() {
    for (auto &c : _ancestorConnections) disconnect(c);
    disconnect(_backdropGone);
    // The entry must be gone before refreshAll() runs, or items below would still resolve to this
    // scope while it is being destroyed.
    for (auto it = s_all.begin(); it != s_all.end(); ++it) {
        if (it->second == this) {
            s_all.erase(it);
            break;
        }
    }
    // A scope that goes away leaves the items below it to the next one up.
    if (_enabled.set || _dark.set || _backdrop.set) refreshAll();
}

LiquidGlassScope *LiquidGlassScope::qmlAttachedProperties(QObject *object) {
    return new LiquidGlassScope(object);
}

LiquidGlassScope *LiquidGlassScope::existingFor(const QQuickItem *item) {
    const auto it = s_all.find(item);
    return it == s_all.end() ? nullptr : it->second;
}

LiquidGlassScope::Effective LiquidGlassScope::resolveFor(const QQuickItem *item) {
    Effective result;
    bool haveEnabled = false, haveDark = false, haveBackdrop = false;
    // The climb goes on past a scope that sets only some values: an item that sets dark alone
    // still takes enabled from further up.
    for (const QQuickItem *at = item; at && !(haveEnabled && haveDark && haveBackdrop); at = at->parentItem()) {
        const LiquidGlassScope *scope = existingFor(at);
        if (!scope) continue;
        if (!haveEnabled && scope->_enabled.set) {
            haveEnabled = true;
            result.enabled = scope->_enabled.value;
            result.present = true;
        }
        if (!haveDark && scope->_dark.set) {
            haveDark = true;
            result.dark = scope->_dark.value;
        }
        if (!haveBackdrop && scope->_backdrop.set) {
            haveBackdrop = true;
            result.backdrop = scope->_backdrop.value;
        }
    }
    return result;
}

bool LiquidGlassScope::of(const QQuickItem *item) { return resolveFor(item).enabled; }

void LiquidGlassScope::refreshAll() {
    // Bindings run by the change signals may create or delete scopes.
    std::vector<QPointer<LiquidGlassScope>> all;
    all.reserve(s_all.size());
    // Guarded pointers in a separate list keep the loop valid while handlers change s_all. A
    // deleted scope reads as null, and one created meanwhile has already refreshed itself in its
    // constructor.
    for (const auto &entry : s_all) all.emplace_back(entry.second);
    for (const auto &scope : all)
        if (scope) scope->refresh();
}

void LiquidGlassScope::refresh() {
    watchAncestors();
    const Effective before = _effective;
    // An owner that is not a QQuickItem has no item chain to climb, so it sees only its own
    // values. All fields are replaced before the first signal, so a handler never reads a mix of
    // old and new.
    _effective = _item ? resolveFor(_item) : Effective{_enabled.value, _enabled.set, _dark.value, _backdrop.value};
    if (before.enabled != _effective.enabled) emit enabledChanged();
    if (before.dark != _effective.dark) emit darkChanged();
    if (before.backdrop != _effective.backdrop) emit backdropChanged();
    if (before.present != _effective.present) emit presentChanged();
}

void LiquidGlassScope::watchAncestors() {
    // Without dropping the old connections, each refresh would add duplicates, and former
    // ancestors would go on triggering this scope.
    for (auto &c : _ancestorConnections) disconnect(c);
    _ancestorConnections.clear();
    // Moving this item or any item above it can change what it inherits.
    for (QQuickItem *at = _item; at; at = at->parentItem())
        _ancestorConnections.push_back(connect(at, &QQuickItem::parentChanged, this, &LiquidGlassScope::refresh));
}

void LiquidGlassScope::setEnabled(bool enabled) {
    if (_enabled.set && _enabled.value == enabled) return;
    _enabled = {true, enabled};
    refreshAll();
}

void LiquidGlassScope::resetEnabled() {
    if (!_enabled.set) return;
    _enabled = {};
    refreshAll();
}

void LiquidGlassScope::setDark(bool dark) {
    if (_dark.set && _dark.value == dark) return;
    _dark = {true, dark};
    refreshAll();
}

void LiquidGlassScope::resetDark() {
    if (!_dark.set) return;
    _dark = {};
    refreshAll();
}

void LiquidGlassScope::setBackdrop(QQuickItem *backdrop) {
    if (_backdrop.set && _backdrop.value == backdrop) return;
    disconnect(_backdropGone);
    // A null backdrop still counts as set and hides one from further up; resetBackdrop() lets that
    // one through again.
    _backdrop = {true, backdrop};
    if (backdrop) _backdropGone = connect(backdrop, &QObject::destroyed, this, [] { refreshAll(); });
    refreshAll();
}

void LiquidGlassScope::resetBackdrop() {
    if (!_backdrop.set) return;
    disconnect(_backdropGone);
    _backdrop = {};
    refreshAll();
}

}  // namespace moravine
