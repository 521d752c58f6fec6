#include "features/shortcuts/domain/shortcut_action.h"

namespace moravine {

namespace {
struct ActionInfo {
    ShortcutAction action;
    const char *name;
    const char *label;  // UTF-8
};

// "音量 −" ends in U+2212 MINUS SIGN, not a hyphen.
constexpr ActionInfo kActions[] = {
    {ShortcutAction::playPause, "playPause", "播放 / 暂停"},
    {ShortcutAction::next, "next", "下一曲"},
    {ShortcutAction::previous, "previous", "上一曲"},
    {ShortcutAction::volumeUp, "volumeUp", "音量 +"},
    {ShortcutAction::volumeDown, "volumeDown", "音量 \u2212"},
    {ShortcutAction::mute, "mute", "静音"},
    {ShortcutAction::seekForward, "seekForward", "快进 10 秒"},
    {ShortcutAction::seekBackward, "seekBackward", "快退 10 秒"},
    {ShortcutAction::toggleFavorite, "toggleFavorite", "收藏当前曲目"},
};

const ActionInfo &info(ShortcutAction action) { return kActions[static_cast<int>(action)]; }
}  // namespace

const QList<ShortcutAction> &allShortcutActions() {
    static const QList<ShortcutAction> all = [] {
        QList<ShortcutAction> list;
        for (const auto &entry : kActions) list.append(entry.action);
        return list;
    }();
    return all;
}

QString shortcutActionName(ShortcutAction action) { return QString::fromLatin1(info(action).name); }

QString shortcutActionLabel(ShortcutAction action) { return QString::fromUtf8(info(action).label); }

std::optional<ShortcutAction> shortcutActionFromName(const QString &name) {
    for (const auto &entry : kActions)
        if (name == QLatin1String(entry.name)) return entry.action;
    return std::nullopt;
}

}  // namespace moravine
