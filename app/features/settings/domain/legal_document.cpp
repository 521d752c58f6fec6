/*
 * Turns a bundled JSON file into a LegalDocument and caches it per kind and language. The loader
 * picks the path and reads the bytes, fromJson checks syntax and the spelling of levels, and
 * fromJsonValue builds the document block by block. Missing or null members fall back to defaults,
 * while a wrong type throws through legalDocumentFail and abandons the whole document, so no
 * half-read result gets out.
 */
#include "features/settings/domain/legal_document.h"

#include "l10n/app_localizations.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace moravine {

namespace {

[[noreturn]] void legalDocumentFail(const QString &what) { throw LegalDocumentError(what); }

bool legalDocumentAbsent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// A missing key, a null and an empty text all come back as an empty string, so callers cannot tell
// them apart.
QString legalDocumentTextAt(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (legalDocumentAbsent(v)) return {};
    if (!v.isString()) legalDocumentFail(QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)));
    return v.toString();
}

QStringList legalDocumentTextsOf(const QJsonValue &v, const QString &what) {
    if (legalDocumentAbsent(v)) return {};
    if (!v.isArray()) legalDocumentFail(QStringLiteral("\"%1\" must be a list of texts").arg(what));
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        // Null is accepted in place of the whole list but not inside it: ["a", null] fails.
        if (!item.isString()) legalDocumentFail(QStringLiteral("\"%1\" must hold only texts").arg(what));
        out.append(item.toString());
    }
    return out;
}

LegalBlock blockOf(const QJsonValue &value) {
    if (!value.isObject()) legalDocumentFail(QStringLiteral("\"blocks\" must hold only objects"));
    const QJsonObject o = value.toObject();
    LegalBlock b;
    const QJsonValue type = o.value(QLatin1String("type"));
    // Without a type the block keeps the struct's default, "paragraph"; an unknown type name is
    // passed on unchecked.
    if (!legalDocumentAbsent(type)) {
        if (!type.isString()) legalDocumentFail(QStringLiteral("\"type\" must be text"));
        b.type = type.toString();
    }
    const QJsonValue level = o.value(QLatin1String("level"));
    // An absent level keeps the default 2. Otherwise the value must equal its truncation, so 2.5
    // fails against 2, and its size is capped at 1e9, which keeps the cast to int below in range.
    // Negative whole numbers pass.
    if (!legalDocumentAbsent(level)) {
        // JSON itself does not tell 2 from 2.0: the text decides, see fromJson.
        if (!level.isDouble() || level.toDouble() != std::trunc(level.toDouble()) || std::abs(level.toDouble()) > 1e9)
            legalDocumentFail(QStringLiteral("\"level\" must be a whole number"));
        b.level = int(level.toDouble());
    }
    b.text = legalDocumentTextAt(o, "text");
    b.items = legalDocumentTextsOf(o.value(QLatin1String("items")), QStringLiteral("items"));
    b.header = legalDocumentTextsOf(o.value(QLatin1String("header")), QStringLiteral("header"));
    const QJsonValue rows = o.value(QLatin1String("rows"));
    if (!legalDocumentAbsent(rows)) {
        if (!rows.isArray()) legalDocumentFail(QStringLiteral("\"rows\" must be a list of lists of texts"));
        // A null entry is refused here, although a null "rows" as a whole simply means no rows.
        // Rows may differ in length, and nothing compares them with the header.
        for (const QJsonValue &row : rows.toArray()) {
            if (!row.isArray()) legalDocumentFail(QStringLiteral("\"rows\" must hold only lists of texts"));
            b.rows.append(legalDocumentTextsOf(row, QStringLiteral("rows")));
        }
    }
    return b;
}

// Qt's JSON reader turns 2.0 into the number 2; a whole number must be
// written without a fraction or exponent, so look at the text itself.
void refuseFractionalLevels(const QByteArray &json) {
    // Finds a "level" number followed by a point or an exponent: 2.0 and 2e1 match, a plain 2 does
    // not. The search covers the raw text, so it applies to a "level" key in any object, not just
    // in blocks. Quotes inside a JSON string are escaped, so prose that mentions "level": 2.0 does
    // not match.
    static const QRegularExpression fractional(QStringLiteral("\"level\"\\s*:\\s*-?[0-9]+(\\.[0-9]*|[eE])"));
    if (fractional.match(QString::fromUtf8(json)).hasMatch()) legalDocumentFail(QStringLiteral("\"level\" must be a whole number"));
}

}  // namespace

QString legalDocSlug(LegalDocKind kind) {
    return kind == LegalDocKind::userNotice ? QStringLiteral("user-notice") : QStringLiteral("privacy-policy");
}

QString legalDocAssetPath(LegalDocKind kind, bool english) {
    return QStringLiteral("assets/legal/") + legalDocSlug(kind) + (english ? QStringLiteral(".en.json") : QStringLiteral(".json"));
}

// The match is exact and case-sensitive, and these names are not the slugs: "user-notice" gives
// none.
std::optional<LegalDocKind> legalDocKindFromName(const QString &name) {
    if (name == QLatin1String("userNotice")) return LegalDocKind::userNotice;
    if (name == QLatin1String("privacyPolicy")) return LegalDocKind::privacyPolicy;
    return std::nullopt;
}

QVariantMap LegalBlock::toVariant() const {
    QVariantList rowList;
    // Each row is appended as a single QVariant holding its string list, so the table stays
    // nested: two rows of three cells give two entries, not six.
    for (const QStringList &row : rows) rowList.append(row);
    return {{QStringLiteral("type"), type},     {QStringLiteral("level"), level},
            {QStringLiteral("text"), text},     {QStringLiteral("items"), items},
            {QStringLiteral("header"), header}, {QStringLiteral("rows"), rowList}};
}

// Checks for an object itself because it can be called without fromJson. On that path the text
// check is skipped, so a level written as 2.0 is accepted as 2.
LegalDocument LegalDocument::fromJsonValue(const QJsonValue &value) {
    if (!value.isObject()) legalDocumentFail(QStringLiteral("the document must be a JSON object"));
    const QJsonObject o = value.toObject();
    LegalDocument d;
    d.title = legalDocumentTextAt(o, "title");
    d.meta = legalDocumentTextsOf(o.value(QLatin1String("meta")), QStringLiteral("meta"));
    const QJsonValue blocks = o.value(QLatin1String("blocks"));
    if (!legalDocumentAbsent(blocks)) {
        if (!blocks.isArray()) legalDocumentFail(QStringLiteral("\"blocks\" must be a list of objects"));
        for (const QJsonValue &b : blocks.toArray()) d.blocks.append(blockOf(b));
    }
    return d;
}

LegalDocument LegalDocument::fromJson(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) legalDocumentFail(QStringLiteral("not JSON: ") + error.errorString());
    if (!doc.isObject()) legalDocumentFail(QStringLiteral("the document must be a JSON object"));
    // Runs after the parse, so broken text is reported as a syntax error first, and on the bytes,
    // because the parsed document no longer shows how a number was written.
    refuseFractionalLevels(json);
    return fromJsonValue(doc.object());
}

LegalDocumentLoader::LegalDocumentLoader(QString root) : _root(std::move(root)) {}

LegalDocument LegalDocumentLoader::load(LegalDocKind kind) {
    // Each document in the UI's language; the Chinese one where a document
    // has no English copy.
    const bool english = !AppLocalizations::of().isZh();
    // Gives each pair its own slot: the user notice takes 0 and 1, the privacy policy 2 and 3, the
    // odd one being English. The language is read on every call, so switching it selects another
    // slot.
    const int key = int(kind) * 2 + (english ? 1 : 0);
    if (const auto it = _documents.constFind(key); it != _documents.constEnd()) return *it;
    QString path = legalDocAssetPath(kind, english);
    // Only the path falls back; the key stays the English one, so a Chinese text loaded this way
    // is then served from the English slot.
    if (english && !QFile::exists(_root + path)) path = legalDocAssetPath(kind);
    QFile file(_root + path);
    if (!file.open(QIODevice::ReadOnly)) legalDocumentFail(QStringLiteral("cannot read ") + path);
    // Counted before parsing, so a file that opens but fails to parse counts too, while a cache
    // hit or an unreadable file does not.
    ++_parses;
    LegalDocument document = LegalDocument::fromJson(file.readAll());
    // Reached only when parsing did not throw, so after a failure the next load reads the file
    // again.
    _documents.insert(key, document);
    return document;
}

}  // namespace moravine
