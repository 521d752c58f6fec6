#pragma once
// The two base domains of the fnOS remote-access relay service. They are
// settings: the defaults below are used unless the relay settings file
// (core/network/fnos_relay_settings.h, read at start-up) names others; tests
// point them at names they control.
//
// A relay host is a host name that ends with "." followed by either domain.
// Relay detection always looks at the parsed host and its suffix, never at a
// substring of the whole URL: a URL such as
// "http://evil.example/?x=.<relay domain>" is not a relay URL.

#include <QString>

namespace moravine {

struct FnosRelayDomains {
    QString primary;
    QString secondary;

    friend bool operator==(const FnosRelayDomains &, const FnosRelayDomains &) = default;
};

// The build's defaults.
FnosRelayDomains defaultFnosRelayDomains();

// The domains in effect (the defaults until setFnosRelayDomains is called,
// at start-up from the settings file).
const FnosRelayDomains &fnosRelayDomains();
void setFnosRelayDomains(const FnosRelayDomains &domains);
void resetFnosRelayDomains();

// The host, lower-cased, ends with "." + either relay domain.
bool isFnosRelayHost(const QString &host);

// The URL's host, lower-cased, is a relay host. A text that does not parse as
// a URL with a host is tested as a whole, lower-cased.
bool isFnosRelayUrl(const QString &url);

// "https://" + trimmed id + "." + primary domain + "/app/moravine".
QString fnosRelayUrlForId(const QString &fnosId);

// The path under which an fnOS NAS serves the music server app.
inline constexpr const char *kFnosAppPath = "/app/moravine";

}  // namespace moravine
