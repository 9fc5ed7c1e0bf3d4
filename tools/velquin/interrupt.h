// Ctrl-C (SIGINT) and SIGTERM end the tool cleanly.
//
// Both signals are blocked in every thread and taken by a thread of their
// own, so nothing runs inside a signal handler. A command that stops by
// itself (import, analyse, sweep: they test interrupted() between files,
// commit what they did and terminate the framework) gets a short grace to
// do so; any other command, or one that overruns the grace, is ended by
// that thread: it first takes the database's write lock on a connection of
// its own, so that the process never ends in the middle of one of its own
// write transactions (no "-journal" file is left), and exits with 130
// (SIGINT) or 143 (SIGTERM). Further signals are swallowed: a second Ctrl-C
// is not needed and changes nothing.
#ifndef VELQUIN_TOOL_INTERRUPT_H
#define VELQUIN_TOOL_INTERRUPT_H

#include <string>

namespace velquin::tool {

// Call before any other thread starts (the framework's threads inherit the
// blocked signals).
void installInterruptHandler();
bool interrupted();
// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
int interruptExitCode();

// Run on the signal's own thread as soon as a signal comes, before the
// grace: a call that is long by itself (a batch import) is told to stop.
// Null: none.
void setInterruptAction(void (*action)());

// The database the ending thread locks before the process ends.
void setDatabaseForExit(const std::string &path);

// While alive, a signal lets the command stop by itself within the grace.
class CleanStop {
 public:
  CleanStop();
  ~CleanStop();
  CleanStop(const CleanStop &) = delete;
  CleanStop &operator=(const CleanStop &) = delete;
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_INTERRUPT_H
