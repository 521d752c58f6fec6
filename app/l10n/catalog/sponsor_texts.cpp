// Texts of the support prompt.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// The statistics note is a statement to the user about what is sent: the button, the app version,
// the platform and a random install id. A change to that data must be made in both languages here.
// {host} is a placeholder, so the note can name the actual receiver, but the 30 days and the
// settings path in the footer are plain text and do not follow a change elsewhere. The \n marks
// are line breaks, placed alike in both languages.
constexpr TextEntry kSponsorTexts[] = {
    {"sponsor.title", "Keeping you company for over a month", "陪伴你超过一个月了"},
    {"sponsor.body",
     "Moravine is one person's labour of love\nThe servers, domain, certificates and build machines are all paid for by the author\nNo ads, no memberships, no selling of data",
     "Moravine 是一个人的为爱发电项目\n服务器、域名、证书、打包机，都是作者自费在撑着\n没有广告，没有会员，没有数据买卖"},
    {"sponsor.codeName", "Moravine WeChat appreciation code", "岚舟 Moravine 微信赞赏码"},
    // This build ships no image of the code.
    {"sponsor.codeMissing", "The appreciation code image is not included in this build.", "此版本未包含赞赏码图片。"},
    {"sponsor.scanCaption", "Scan with WeChat to tip", "微信扫码赞赏"},
    {"sponsor.coffee", "If it has helped you, feel free to buy the author a coffee", "如果它帮到过你，欢迎请作者喝杯咖啡"},
    {"sponsor.claimed", "I have donated", "我已赞助"},
    {"sponsor.dismissed", "Maybe next time", "下次一定"},
    {"sponsor.statisticsNote",
     "When you press either button above, one anonymous statistic is sent to {host}: which button you pressed, the app version, the platform and a randomly generated install id. It holds no account, file name, library content or anything that could locate you. It only shows how many people use the app and changes no function.",
     "点击上方任一按钮后，会向 {host} 发送一次匿名统计：你点的是哪个按钮、应用版本、平台，以及一个随机生成的安装标识。不含账号、文件名、曲库内容或任何可定位到你的信息。统计仅用于了解有多少人在用，不影响任何功能。"},
    {"sponsor.footer", "No prompt for 30 days\nTurn it off for good under Settings → About",
     "30 天内不再提示\n可在「设置 → 关于」里永久关闭"},
    {"sponsor.mute", "Do not ask again", "不再提示"},
};

// The array has static storage duration, so its entries and literals stay valid for the whole run,
// whether or not the table copies them.
const TextTable sponsorTextsTable("sponsor", kSponsorTexts);

}  // namespace
}  // namespace moravine
