#pragma once
// The discovery data, as the rest of the app reaches it. Invalidating
// discoveryProvider makes the next reader fetch it again. Until the
// discovery page is built the provider holds an empty placeholder (and
// reports once that it is unbound).

#include "core/providers/provider.h"

namespace moravine {

struct DiscoveryData {};

extern const Provider<DiscoveryData> discoveryProvider;

}  // namespace moravine
