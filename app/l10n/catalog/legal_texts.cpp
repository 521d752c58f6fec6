// Texts of the legal document pages.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kLegalTexts[] = {
    {"legal.userNotice", "User notice", "用户须知"},
    {"legal.privacyPolicy", "Privacy policy", "隐私政策"},
    {"legal.loadFailed", "Could not read the document: ", "文档读取失败："},
    {"legal.retry", "Retry", "重试"},
};

const TextTable legalTextsTable("legal", kLegalTexts);

}  // namespace
}  // namespace moravine
