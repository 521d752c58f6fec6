#include "features/shortcuts/domain/global_shortcut_result.h"

#include <QCborArray>
#include <QCborMap>

namespace moravine {

namespace {

const QString kAlreadyRegistered = QStringLiteral("already_registered");
const QString kUnsupportedKey = QStringLiteral("unsupported_key");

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
    static const GlobalShortcutResult none;
    return none;
}

GlobalShortcutResult GlobalShortcutResult::fromRaw(const QCborValue &raw) {
    if (raw.isUndefined() || raw.isNull()) return empty();
    if (!raw.isMap()) badShape("not a map");
    const QCborMap map = raw.toMap();

    QList<ShortcutAction> registered;
    for (const QCborValue &item : listMember(map, "registered")) {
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
        if (!name.isNull() && !name.isUndefined() && !name.isString()) badShape("failure action");
        if (!reason.isNull() && !reason.isUndefined() && !reason.isString()) badShape("failure reason");
        const auto action = shortcutActionFromName(name.toString());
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
    if (isRegistered(action)) return GlobalShortcutScope::global;
    const QString reason = failureOf(action);
    if (reason == kUnsupportedKey) return GlobalShortcutScope::unsupportedKey;
    if (reason == kAlreadyRegistered) return GlobalShortcutScope::taken;
    return GlobalShortcutScope::appOnly;
}

QString globalShortcutScopeText(GlobalShortcutScope scope) {
    switch (scope) {
    case GlobalShortcutScope::global: return QStringLiteral("全局");
    case GlobalShortcutScope::unsupportedKey: return QStringLiteral("该键不支持全局");
    case GlobalShortcutScope::taken: return QStringLiteral("组合被占用");
    case GlobalShortcutScope::appOnly: break;
    }
    return QStringLiteral("仅应用内");
}

QString globalShortcutScopeTooltip(GlobalShortcutScope scope) {
    switch (scope) {
    case GlobalShortcutScope::global: return QStringLiteral("已注册为系统级热键，Moravine 在后台也能用");
    case GlobalShortcutScope::unsupportedKey:
        return QStringLiteral("这个键原生侧不支持注册为全局热键，请换一个（方向键 / 空格 / F1-F12 / 字母 / 数字）");
    case GlobalShortcutScope::taken: return QStringLiteral("这个组合已被其他程序占用，请换一个");
    case GlobalShortcutScope::appOnly: break;
    }
    return QStringLiteral("只在 Moravine 窗口聚焦时生效。加上 Ctrl / Alt / Win 可全局生效");
}

}  // namespace moravine
