// Texts of the About and support pages.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Supplies the About and support pages with their texts, each row holding a key, the English text
// and the Chinese one. The rows are compile-time constants, and the table object below the array
// hands them on under the prefix "about". A name in braces marks a value filled in later and must
// be spelled alike in both languages: with {version} as 2.1 the row reads "Version 2.1" or "版本
// 2.1". The two "Exported to" style rows end in a colon instead, so that a path can follow
// directly; the English keeps a trailing space there, while the full-width Chinese colon needs
// none.
constexpr TextEntry kAboutTexts[] = {
    {"about.title", "About Moravine", "关于岚舟"},
    {"about.name", "Moravine", "岚舟"},
    {"about.version", "Version {version}", "版本 {version}"},
    {"about.slogan", "Your personal music space.", "你的个人音乐空间。"},
    {"about.checkUpdates", "Check for updates", "检查更新"},
    {"about.checkUpdatesSubtitle", "Ask the Moravine update service for the latest official release.",
     "从岚舟更新服务查询最新正式版本。"},
    {"about.exportLog", "Export diagnostic log", "导出诊断日志"},
    {"about.exportLogSubtitle", "Export recent playback and background logs for troubleshooting.",
     "导出最近的播放与后台日志，便于排查问题。"},
    {"about.project", "Project address", "项目地址"},
    {"about.author", "Author homepage", "作者主页"},
    {"about.contact", "Contact author", "联系作者"},
    {"about.qqGroup", "Join the QQ group", "加入 QQ 群"},
    {"about.qqGroupCode", "Moravine QQ group QR code", "岚舟 Moravine QQ 群二维码"},
    {"about.sponsor", "Support with a tip", "赞赏支持"},
    {"about.sponsorSubtitle", "Buy the author a coffee, or turn the prompt off for good", "请作者喝杯咖啡，或永久关闭提示"},
    {"about.userNotice", "User notice", "用户须知"},
    {"about.userNoticeSubtitle", "Deployment requirements, features, plug-ins", "部署条件、功能范围、插件清单"},
    {"about.privacy", "Privacy policy", "隐私政策"},
    {"about.privacySubtitle", "Where data is stored, what is sent out", "数据存储位置、外部传输范围"},
    {"about.openFailed", "Could not open the link.", "无法打开链接。"},
    {"about.exported", "Exported to: ", "已导出到："},
    {"about.exportedFallback", "No save dialog available; written to the default folder: ", "保存对话框不可用，已写入默认目录："},
    {"about.exportFailed", "This device could not export diagnostic logs.", "此设备无法导出诊断日志。"},
    {"about.supportTitle", "Support the author", "支持作者"},
    {"about.supportIntro", "If Moravine is helpful to you, scan the code below to show your support.",
     "如果岚舟对你有所帮助，欢迎扫描下方赞赏码支持作者。"},
    {"about.supportThanks", "Thank you for supporting Moravine.", "感谢你对岚舟的支持。"},
    // This build ships neither code image: a note stands in their place.
    {"about.appreciationCodeMissing", "The appreciation code image is not included in this build.",
     "此版本未包含赞赏码图片。"},
    {"about.qqGroupCodeMissing", "The group's QR code image is not included in this build. Join with the group number or the invitation link.",
     "此版本未包含群二维码图片，可通过群号或邀请链接加入。"},
    {"about.qqGroupNumber", "Group number: {number}", "群号：{number}"},
    {"about.close", "Close", "关闭"},
};

// Nothing else in this file uses the array, and both names are local to it, so this object is the
// one route from the rows to the rest of the program. Its first argument repeats the part of the
// keys before the dot.
const TextTable aboutTextsTable("about", kAboutTexts);

}  // namespace
}  // namespace moravine
