#pragma once
// JSON text written by hand where the exact bytes matter (identities, cache
// keys, stored records whose key order is fixed).

#include <QString>

namespace moravine {

// The compact JSON literal of one string: the double quote, the backslash and
// control characters are escaped; "/" and everything else is kept as it is.
QString compactJsonString(const QString &text);

}  // namespace moravine
