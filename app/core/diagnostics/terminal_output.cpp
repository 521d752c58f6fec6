/*
 * Decides which Qt messages pass to the terminal, from one process-wide verbosity that is atomic
 * because messages can come from different threads.
 */
#include "core/diagnostics/terminal_output.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstring>

namespace moravine {

namespace {

std::atomic<TerminalVerbosity> g_verbosity{TerminalVerbosity::verbose};

// The app's own categories: what they say is in the diagnostic log already,
// or is a developer's note.
bool isAppCategory(const char *category) {
    if (!category) return false;
    // The prefix test is case-sensitive, so "moravine.x" matches it but "MoravineDiag" needs its
    // own.
    return std::strcmp(category, "MoravineDiag") == 0 || std::strncmp(category, "moravine", 8) == 0;
}

}  // namespace

void setTerminalVerbosity(TerminalVerbosity verbosity) {
    g_verbosity = verbosity;
    // Going back to quiet leaves these rules set; reachesTerminal does the holding back.
    if (verbosity == TerminalVerbosity::verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("MoravineDiag.debug=true\nmoravine.*.debug=true"));
}

TerminalVerbosity terminalVerbosity() { return g_verbosity; }

bool reachesTerminal(QtMsgType type, const char *category, TerminalVerbosity verbosity) {
    if (verbosity == TerminalVerbosity::verbose || type == QtFatalMsg) return true;
    // A critical message without a category counts as foreign and passes.
    return type == QtCriticalMsg && !isAppCategory(category);
}

bool reachesTerminal(QtMsgType type, const char *category) { return reachesTerminal(type, category, g_verbosity); }

}  // namespace moravine
