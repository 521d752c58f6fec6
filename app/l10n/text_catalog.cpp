#include "l10n/text_catalog.h"

#include <QHash>

namespace moravine {

namespace {

struct Registry {
    QList<TextCatalog::Table> tables;
    QHash<QString, const TextEntry *> index;  // built on first lookup
    bool indexed = false;
};

// Tables register while the library loads, before any other code runs, so
// the registry must exist before the first of them: a function-local static.
Registry &registry() {
    static Registry instance;
    return instance;
}

}  // namespace

TextTable::TextTable(const char *feature, std::span<const TextEntry> entries) {
    Registry &r = registry();
    r.tables.append({QString::fromUtf8(feature), entries});
    r.indexed = false;
}

namespace TextCatalog {

const QList<Table> &tables() { return registry().tables; }

const TextEntry *find(const QString &key) {
    Registry &r = registry();
    if (!r.indexed) {
        r.index.clear();
        for (const Table &table : r.tables)
            for (const TextEntry &entry : table.entries) r.index.insert(QString::fromUtf8(entry.key), &entry);
        r.indexed = true;
    }
    return r.index.value(key, nullptr);
}

}  // namespace TextCatalog

}  // namespace moravine
