#pragma once
// The yearly listening reports, one per calendar year, each fetched on its
// first watch and dropped when nothing watches it any more. Invalidating a
// year makes the next reader fetch that report again (pull-to-refresh, Retry
// and every sign-in do).

#include "core/providers/provider.h"
#include "features/reports/domain/listening_report.h"
#include "library/application/tracks_async_value.h"

namespace moravine {

extern const ProviderFamily<TracksAsyncValue<ListeningReport>, int> listeningReportProvider;

}  // namespace moravine
