// Texts of the keyboard shortcut settings.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Each entry holds a key, the English text and the Chinese text, and placeholders such as {error},
// {actions} and {count} must be spelled alike in both languages. plural() takes two English forms
// but one Chinese form, as Chinese does not inflect for number. Long texts are adjacent literals
// that the compiler joins with nothing between them, so the space before a closing quote keeps two
// words apart. "shortcuts.storedUnreadable" starts in lower case and so reads on after the colon
// of "shortcuts.loadFailed". The scope and scopeTip groups share the same four endings, so a new
// scope needs a text in both.
constexpr TextEntry kShortcutsTexts[] = {
    {"shortcuts.title", "Keyboard shortcuts", "键盘快捷键"},
    {"shortcuts.help",
     "Bind a combination or a single key to a playback control: click the key area on the right, then press the "
     "keys you want.\n\nCombinations with Ctrl / Alt / Win (⌘ on macOS) become **system-wide** hot keys: they work "
     "while Moravine is in the background, even minimised.\nSingle keys without a modifier (Space, the arrows) work "
     "only while the Moravine window has the focus: as system hot keys they would take the key from input methods, "
     "browsers and terminals.",
     "给播放控制绑上组合键或单键。点右侧的按键区，然后按下想要的键。\n\n带 Ctrl / Alt / Win（macOS 为 ⌘）的组合会注册为"
     "**系统级**热键：岚舟在后台、甚至窗口最小化时也能用。\n不带修饰键的单键（空格、方向键）只在岚舟"
     "窗口聚焦时生效 —— 把它们注册成系统热键会独占按键，输入法、浏览器、终端会全部失效。"},
    {"shortcuts.loadFailed", "Could not read the shortcut settings: {error}", "快捷键配置读取失败：{error}"},
    {"shortcuts.storedUnreadable", "the saved shortcuts are damaged, so the default keys are in use.",
     "已保存的快捷键已损坏，当前使用默认按键。"},
    {"shortcuts.retry", "Retry", "重试"},
    {"shortcuts.pressKeys", "Press keys…", "按下按键…"},
    {"shortcuts.unbound", "Not set", "未绑定"},
    {"shortcuts.clearBinding", "Clear this shortcut", "清除绑定"},
    {"shortcuts.restoreDefaults", "Restore defaults", "恢复默认"},
    {"shortcuts.clearAll", "Clear all", "全部清除"},
    {"shortcuts.pressToBind", "Press the key to bind…", "请按下要绑定的键…"},
    {"shortcuts.listSeparator", ", ", "、"},
    {"shortcuts.status.taken",
     "The combination for {actions} is taken by another program and cannot work system-wide. Choose another one.",
     "{actions} 的组合已被其他程序占用，无法全局生效。请换一个组合。"},
    {"shortcuts.status.none",
     "No system-wide hot keys yet. Add Ctrl / Alt / Win to any action and it works even while Moravine is in the "
     "background.",
     "当前没有系统级热键。给任意动作加上 Ctrl / Alt / Win 后，即使岚舟在后台也能用。"},
    plural("shortcuts.status.registered",
           "{count} combination is registered system-wide: it works while Moravine is in the background.",
           "{count} combinations are registered system-wide: they work while Moravine is in the background.",
           "{count} 个组合已注册为系统级热键，岚舟在后台也能用。"),
    {"shortcuts.scope.global", "System-wide", "全局"},
    {"shortcuts.scope.unsupportedKey", "Key not available system-wide", "该键不支持全局"},
    {"shortcuts.scope.taken", "Combination taken", "组合被占用"},
    {"shortcuts.scope.appOnly", "In the app only", "仅应用内"},
    {"shortcuts.scopeTip.global", "Registered as a system-wide hot key: works while Moravine is in the background",
     "已注册为系统级热键，岚舟在后台也能用"},
    {"shortcuts.scopeTip.unsupportedKey",
     "This key cannot be registered as a system-wide hot key; choose another (arrows / Space / F1-F12 / letters / "
     "digits)",
     "这个键原生侧不支持注册为全局热键，请换一个（方向键 / 空格 / F1-F12 / 字母 / 数字）"},
    {"shortcuts.scopeTip.taken", "Another program holds this combination; choose another one",
     "这个组合已被其他程序占用，请换一个"},
    {"shortcuts.scopeTip.appOnly", "Works only while the Moravine window has the focus. Add Ctrl / Alt / Win to use it "
                                   "system-wide",
     "只在岚舟窗口聚焦时生效。加上 Ctrl / Alt / Win 可全局生效"},
    // Actions; "Volume −" ends in U+2212 MINUS SIGN, not a hyphen.
    {"shortcuts.action.playPause", "Play / Pause", "播放 / 暂停"},
    {"shortcuts.action.next", "Next track", "下一曲"},
    {"shortcuts.action.previous", "Previous track", "上一曲"},
    {"shortcuts.action.volumeUp", "Volume +", "音量 +"},
    {"shortcuts.action.volumeDown", "Volume \u2212", "音量 \u2212"},
    {"shortcuts.action.mute", "Mute", "静音"},
    {"shortcuts.action.seekForward", "Forward 10 s", "快进 10 秒"},
    {"shortcuts.action.seekBackward", "Back 10 s", "快退 10 秒"},
    {"shortcuts.action.toggleFavorite", "Favorite the current track", "收藏当前曲目"},
    // Keys with a name people read.
    {"shortcuts.key.MediaPlayPause", "⏯ Play/Pause key", "⏯ 播放/暂停键"},
    {"shortcuts.key.MediaTrackNext", "⏭ Next track key", "⏭ 下一曲键"},
    {"shortcuts.key.MediaTrackPrevious", "⏮ Previous track key", "⏮ 上一曲键"},
    {"shortcuts.key.MediaStop", "⏹ Stop key", "⏹ 停止键"},
    {"shortcuts.key.AudioVolumeUp", "🔊 Volume up key", "🔊 音量加键"},
    {"shortcuts.key.AudioVolumeDown", "🔉 Volume down key", "🔉 音量减键"},
    {"shortcuts.key.AudioVolumeMute", "🔇 Mute key", "🔇 静音键"},
    {"shortcuts.key.Space", "Space", "空格"},
    {"shortcuts.key.Enter", "Enter", "回车"},
    {"shortcuts.key.Backspace", "Backspace", "退格"},
    {"shortcuts.bindingsNotList", "The shortcut bindings must be a list.", "bindings 必须是列表"},
};

// No other code can name this object, because the unnamed namespace gives it internal linkage;
// whatever it does for the catalogue happens through its constructor, so it must stay although it
// looks unused. The array above is constexpr and is therefore initialised before any constructor
// runs at start-up, which makes its entries readable here whatever order the source files are
// initialised in. The name passed first equals the part before the first dot of every key in the
// array: "shortcuts.key.Space" belongs to "shortcuts". Keep the two in step when adding or moving
// a key.
const TextTable shortcutsTextsTable("shortcuts", kShortcutsTexts);

}  // namespace
}  // namespace moravine
