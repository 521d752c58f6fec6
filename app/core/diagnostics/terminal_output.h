#pragma once
// What the process writes to its terminal (stderr).
//
// A quiet terminal (the installed program's default) shows only what is
// really wrong: fatal messages and Qt's own critical messages (no display,
// a view that cannot load). Everything the app logs about ordinary events
// (a request that failed, a cover that is missing, a debug note) stays in
// the diagnostic log, its ring and its file, where DiagLog puts it anyway.
// A verbose terminal (`--verbose`, or a developer's own QT_LOGGING_RULES)
// shows every message, with the app's debug categories turned on.
//
//   setTerminalVerbosity(TerminalVerbosity::quiet);   // at start-up
//   if (reachesTerminal(type, context.category)) ... // in the message handler
//
// Until set, every message passes (tests see every warning).

#include <QtGlobal>

namespace moravine {

enum class TerminalVerbosity { quiet, verbose };

void setTerminalVerbosity(TerminalVerbosity verbosity);
TerminalVerbosity terminalVerbosity();

// Whether a message of this type and category reaches the terminal.
bool reachesTerminal(QtMsgType type, const char *category, TerminalVerbosity verbosity);
bool reachesTerminal(QtMsgType type, const char *category);

}  // namespace moravine
