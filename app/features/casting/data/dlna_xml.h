#pragma once
// Reading what renderers send: device descriptions and SOAP answers. Real
// renderers send text that is not well-formed XML (a bare "&" in a name or a
// URL query, "&nbsp;", a DOCTYPE, a closing tag in another letter case, raw
// DIDL inside an answer), so the text is read by a tolerant element scanner
// instead of an XML parser:
//
// - one pass over the text, never going back: markup is "<" and a name up
//   to the next ">"; "<" followed by anything else is text;
// - element names match without their namespace prefix and in any letter
//   case; the first matching element wins; a closing tag closes the nearest
//   open element of its name (one with no open element of its name is
//   ignored), so unclosed elements inside it close with it;
// - texts are trimmed; the five XML entities and numeric character
//   references are decoded, everything else ("&nbsp;", a bare "&") is kept
//   as it stands; no entity is ever declared or expanded; a CDATA section
//   is kept as it stands; comments, processing instructions and DOCTYPEs
//   are skipped;
// - at most kMaxDepth elements are open at once (deeper ones are read as
//   the text of the deepest), and at most kMaxServices services are kept.
//
// Plain functions on bytes (UTF-8, malformed sequences replaced), so the
// caller can run them on a worker thread; the callers bound the input's size.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace moravine::dlna_xml {

inline constexpr int kMaxDepth = 256;
inline constexpr int kMaxServices = 64;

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

// `text` with the five XML entities and numeric character references
// decoded; any other "&" is kept.
QString decodeEntities(QStringView text);

}  // namespace moravine::dlna_xml
