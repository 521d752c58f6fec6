#pragma once
// The text catalogue: every user-visible text, keyed by "<feature>.<name>",
// in English and Chinese.
//
// Each feature keeps its texts in one file, app/l10n/catalog/<feature>_texts.cpp:
//
//   #include "l10n/text_catalog.h"
//   namespace moravine {
//   namespace {
//   constexpr TextEntry kTexts[] = {
//       {"auth.signIn", "Sign in", "登录"},
//       {"auth.welcome", "Welcome, {name}", "欢迎，{name}"},         // placeholders
//       plural("auth.accounts", "{count} account", "{count} accounts", "{count} 个账号"),
//       enOnly("admin.accessTitle", "Management access"),
//   };
//   const TextTable table("auth", kTexts);
//   }  // namespace
//   }  // namespace moravine
//
// The file registers itself when the application library loads; nothing
// else needs editing. A key must start with its table's feature and "."; the
// catalogue test checks that every key is unique and defined in both
// languages, unless the entry is marked enOnly (a name or a code shown as
// it is, the same in both). Every text a user reads in Chinese has its
// English too.

#include <QList>
#include <QString>

#include <span>

namespace moravine {

enum class TextLanguages { both, englishOnly };

struct TextEntry {
    const char *key = nullptr;
    const char *en = nullptr;  // for a plural text: the form for every count but 1
    const char *zh = nullptr;
    const char *enOne = nullptr;  // the English form for a count of exactly 1; null when not plural
    TextLanguages languages = TextLanguages::both;
};

// A text that exists in English only and is shown as it is in both locales.
constexpr TextEntry enOnly(const char *key, const char *en) {
    return {key, en, en, nullptr, TextLanguages::englishOnly};
}
// A text with a count: English picks `enOne` when the argument "count" is 1
// and `enOther` otherwise (0 included); Chinese has one form.
constexpr TextEntry plural(const char *key, const char *enOne, const char *enOther, const char *zh) {
    return {key, enOther, zh, enOne, TextLanguages::both};
}

// Registers one feature's table; define one at namespace scope per table.
class TextTable {
public:
    TextTable(const char *feature, std::span<const TextEntry> entries);
};

namespace TextCatalog {

struct Table {
    QString feature;
    std::span<const TextEntry> entries;
};

// Every registered table, in registration order.
const QList<Table> &tables();
// The entry of `key`, or null when no table defines it.
const TextEntry *find(const QString &key);

}  // namespace TextCatalog

}  // namespace moravine
