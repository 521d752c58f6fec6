#pragma once
// Reading what renderers send: device descriptions and SOAP answers, read
// with QXmlStreamReader (linear in the input; no DTD, no custom or external
// entities: a document that declares any is read only up to there). Element
// names match without their prefix and in any letter case; texts are
// trimmed, entities decoded. A document that breaks off or is malformed
// gives what was read before the fault. Plain functions on bytes, so the
// caller can run them on a worker thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace moravine::dlna_xml {

// The text of the first element named `name` (its child elements' texts
// included); none when there is none.
std::optional<QString> firstElementText(const QByteArray &xml, const QString &name);

struct Service {
    QString text;                       // every text inside the service element
    std::optional<QString> controlUrl;  // its first controlURL
};

struct Description {
    std::optional<QString> friendlyName;
    std::optional<QString> udn;
    std::optional<QString> manufacturer;
    std::optional<QString> modelName;
    QList<Service> services;
};
Description readDescription(const QByteArray &xml);

// The leaf elements of an answer, by lower-case name, the first of each.
struct SoapAnswer {
    QHash<QString, QString> values;
    std::optional<QString> value(const QString &name) const;
};
SoapAnswer readSoapAnswer(const QByteArray &xml);

}  // namespace moravine::dlna_xml
