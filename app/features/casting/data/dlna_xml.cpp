#include "features/casting/data/dlna_xml.h"

#include <QXmlStreamReader>

namespace moravine::dlna_xml {

namespace {

// One root around whatever came: fragments with several top elements read
// as well, and a DOCTYPE can only be a fault.
QByteArray wrapped(const QByteArray &xml) {
    QByteArray body = xml;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    const qsizetype start = body.indexOf('<');
    if (start >= 0 && body.mid(start, 5) == "<?xml") {
        const qsizetype end = body.indexOf("?>", start);
        body.remove(0, end < 0 ? body.size() : end + 2);
    }
    return QByteArrayLiteral("<moravine-root>") + body + QByteArrayLiteral("</moravine-root>");
}

QString localName(const QXmlStreamReader &reader) {
    const QStringView name = reader.qualifiedName();
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return (colon >= 0 ? name.mid(colon + 1) : name).toString().toLower();
}

// Reads the document token by token up to its end, a DTD or an entity
// reference (neither is ever expanded); `onToken` gets each token and the
// reader, and stops the walk by answering false.
template <typename OnToken>
void forEachToken(const QByteArray &xml, OnToken onToken) {
    QXmlStreamReader reader(wrapped(xml));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return;
        if (!onToken(token, reader)) return;
    }
}

// Walks the document; `visit` gets each start element and may read it.
template <typename Visit>
void walk(const QByteArray &xml, Visit visit) {
    forEachToken(xml, [&](QXmlStreamReader::TokenType token, QXmlStreamReader &reader) {
        return token != QXmlStreamReader::StartElement || visit(reader);
    });
}

}  // namespace

std::optional<QString> firstElementText(const QByteArray &xml, const QString &name) {
    const QString wanted = name.toLower();
    std::optional<QString> found;
    walk(xml, [&](QXmlStreamReader &reader) {
        if (localName(reader) != wanted) return true;
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!reader.hasError()) found = text.trimmed();
        return false;
    });
    return found;
}

Description readDescription(const QByteArray &xml) {
    Description d;
    std::optional<Service> service;
    int serviceDepth = -1;
    int depth = 0;
    const auto firstOf = [](std::optional<QString> &field, const QString &text) {
        if (!field) field = text.trimmed();
    };
    QString leafName;
    QString leafText;
    forEachToken(xml, [&](QXmlStreamReader::TokenType token, QXmlStreamReader &reader) {
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            leafName = localName(reader);
            leafText.clear();
            if (leafName == QLatin1String("service") && !service) {
                service = Service{};
                serviceDepth = depth;
            }
        } else if (token == QXmlStreamReader::Characters) {
            leafText += reader.text();
            if (service) service->text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = localName(reader);
            if (name == leafName) {
                if (service && name == QLatin1String("controlurl")) firstOf(service->controlUrl, leafText);
                else if (name == QLatin1String("friendlyname")) firstOf(d.friendlyName, leafText);
                else if (name == QLatin1String("udn")) firstOf(d.udn, leafText);
                else if (name == QLatin1String("manufacturer")) firstOf(d.manufacturer, leafText);
                else if (name == QLatin1String("modelname")) firstOf(d.modelName, leafText);
            }
            leafName.clear();
            if (service && depth == serviceDepth) {
                d.services.append(*service);
                service.reset();
                serviceDepth = -1;
            }
            --depth;
        }
        return true;
    });
    return d;
}

std::optional<QString> SoapAnswer::value(const QString &name) const {
    const auto it = values.constFind(name.toLower());
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

SoapAnswer readSoapAnswer(const QByteArray &xml) {
    SoapAnswer answer;
    QString leafName;
    QString leafText;
    forEachToken(xml, [&](QXmlStreamReader::TokenType token, QXmlStreamReader &reader) {
        if (token == QXmlStreamReader::StartElement) {
            leafName = localName(reader);
            leafText.clear();
        } else if (token == QXmlStreamReader::Characters) {
            if (!leafName.isEmpty()) leafText += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (!leafName.isEmpty() && localName(reader) == leafName && !answer.values.contains(leafName))
                answer.values.insert(leafName, leafText.trimmed());
            leafName.clear();
        }
        return true;
    });
    return answer;
}

}  // namespace moravine::dlna_xml
