#pragma once
// What the DLNA client's files (dlna_client.cpp: building blocks, SOAP and
// control; dlna_discovery.cpp: discovery) share. Not for other callers.

#include "features/casting/data/dlna_client.h"
#include "features/casting/data/dlna_xml.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moravine::dlna_detail {

inline const QString kModule = QStringLiteral("dlna");

using Arguments = QList<std::pair<QString, QString>>;

inline const Arguments kInstance{{QStringLiteral("InstanceID"), QStringLiteral("0")}};

inline QString avTransport() { return QString::fromLatin1(kDlnaAvTransportUrn); }
inline QString renderingControl() { return QString::fromLatin1(kDlnaRenderingControlUrn); }

// An IPv4 address given as IPv6 (::ffff:a.b.c.d) as the IPv4 address.
QHostAddress plainAddress(const QHostAddress &address);

// The control URL of the first service naming `serviceName`, resolved and on
// the description's host (a control URL on `alias`, the name the address
// was announced under, is taken to the address itself); none otherwise.
std::optional<QString> controlUrlOf(const dlna_xml::Description &description, const QString &serviceName,
                                    const QString &descriptionUrl, const QString &alias);

}  // namespace moravine::dlna_detail
