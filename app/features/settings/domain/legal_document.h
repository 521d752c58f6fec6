#pragma once
// The two legal documents the app carries (a user notice and a privacy
// policy) as structured JSON in its own resources, and their strict reading:
// a value of the wrong type anywhere fails the whole document.
//
//   LegalDocumentLoader loader;
//   LegalDocument doc = loader.load(LegalDocKind::privacyPolicy);   // throws LegalDocumentError

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace moravine {

enum class LegalDocKind { userNotice, privacyPolicy };

// "user-notice", "privacy-policy".
QString legalDocSlug(LegalDocKind kind);
// "assets/legal/<slug>.json".
// The document's file: the Chinese one, or its English copy.
QString legalDocAssetPath(LegalDocKind kind, bool english = false);
// The kind of "userNotice" / "privacyPolicy", else none.
std::optional<LegalDocKind> legalDocKindFromName(const QString &name);

class LegalDocumentError : public std::runtime_error {
public:
    explicit LegalDocumentError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct LegalBlock {
    QString type = QStringLiteral("paragraph");
    int level = 2;
    QString text;
    QStringList items;
    QStringList header;
    QList<QStringList> rows;

    QVariantMap toVariant() const;
};

struct LegalDocument {
    QString title;
    QStringList meta;
    QList<LegalBlock> blocks;

    // Throws LegalDocumentError for text that is not a JSON object or holds
    // a value of the wrong type.
    static LegalDocument fromJson(const QByteArray &json);
    static LegalDocument fromJsonValue(const QJsonValue &value);
};

// Reads a kind's asset at most once; a failed read is not kept.
class LegalDocumentLoader {
public:
    // `root` is the folder holding "assets/legal/" (the app's resources by default).
    explicit LegalDocumentLoader(QString root = QStringLiteral(":/qt/qml/Moravine/"));
    LegalDocument load(LegalDocKind kind);
    int parseCount() const { return _parses; }

private:
    QString _root;
    QHash<int, LegalDocument> _documents;
    int _parses = 0;
};

}  // namespace moravine
