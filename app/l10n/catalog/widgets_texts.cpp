// Texts of the shared view components (loading, error and back button).

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kWidgetsTexts[] = {
    {"widgets.loading", "Loading...", "加载中..."},
    {"widgets.requestFailed", "Request failed", "请求失败"},
    {"widgets.back", "Back", "返回"},
    {"widgets.settingHelp", "Show setting help: {title}", "查看设置说明：{title}"},
    {"widgets.settingHelpClose", "Close", "关闭"},
};

const TextTable widgetsTextsTable("widgets", kWidgetsTexts);

}  // namespace
}  // namespace moravine
