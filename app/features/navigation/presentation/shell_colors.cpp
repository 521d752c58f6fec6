/*
 * Builds the one scheme that ShellColors serves, from a seed colour.
 */
#include "features/navigation/presentation/shell_colors.h"

namespace moravine {

ShellColors::ShellColors(QObject *parent)
    : QObject(parent), _scheme(ColorScheme::fromSeed(QColor(0x9A, 0x7D, 0xFF), true)) {}

}  // namespace moravine
