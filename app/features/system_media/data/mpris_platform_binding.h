#pragma once
// Binds systemMediaPlatformProvider to the MPRIS platform on the session bus
// (the application's entry does this; without it the media controls reach
// nothing). The artwork shown is the artwork cache's local copy of the
// item's image, or the cover next to a local file.

#include "features/system_media/data/mpris_system_media_platform.h"

namespace moravine {

class ProviderContainer;

// `options` without a resolver get the artwork cache's.
void bindMprisSystemMediaPlatform(ProviderContainer &container, MprisOptions options = {});

}  // namespace moravine
