#pragma once
// The fnOS relay settings file: the two relay domains and the four connect
// signing keys, read once at start-up. Without the file, and for every value
// it leaves out, the build's defaults stay in effect.
//
// The file is <generic config folder>/moravine/fnos-relay.json (normally
// ~/.config/moravine/fnos-relay.json), a JSON object whose keys are all
// optional:
//
//   {
//     "relay_domains": {"primary": "relay.example.net", "secondary": "relay2.example.net"},
//     "connect_signing": {
//       "sign_prefix": "...", "sign_suffix": "...",
//       "auth_key_head": "...", "auth_key_tail": "..."
//     }
//   }
//
// A value of the wrong type or shape (a domain that is not a host name, a
// blank or non-ASCII key) is left out with a warning in the diagnostic log;
// a file that is not a JSON object is ignored as a whole, with a warning.

#include "core/config/fnos_relay_domains.h"
#include "core/network/fnos_connect_signing.h"

#include <QString>
#include <QStringList>

namespace moravine {

struct FnosRelaySettings {
    FnosRelayDomains domains = defaultFnosRelayDomains();
    FnosConnectSigningKeys signingKeys = defaultFnosConnectSigningKeys();
    // What was wrong with the file, one text per problem; empty when
    // nothing was.
    QStringList problems;
};

// <generic config folder>/moravine/fnos-relay.json
QString fnosRelaySettingsFilePath();

// The settings the file gives, the defaults for what it does not. A missing
// file gives the defaults without a problem.
FnosRelaySettings readFnosRelaySettings(const QString &filePath);

// Reads the file, logs its problems and puts the settings in effect.
void loadFnosRelaySettings(const QString &filePath = fnosRelaySettingsFilePath());

}  // namespace moravine
