#pragma once
// The yearly listening reports, one per calendar year, as the rest of the
// app reaches them. Invalidating one year makes the next reader fetch that
// report again. Until the report page is built each year holds an empty
// placeholder (and the family reports once that it is unbound).

#include "core/providers/provider.h"

namespace moravine {

struct ListeningReport {
    int year = 0;
};

extern const ProviderFamily<ListeningReport, int> listeningReportProvider;

}  // namespace moravine
