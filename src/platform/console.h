#pragma once
// Console keys on a POSIX terminal: "has a key been pressed" and "read a
// key". The first use switches the terminal to non-canonical input without
// echo (only when standard input is a terminal of the foreground job); the
// mode is put back when the program ends, by restore_terminal, at exit and
// on the signals that end or suspend the process.
//
// With standard input not a terminal no key is ever pressed and read_key
// returns -1 at once, so nothing waits in pipes or under test.
#include <csignal>

namespace orv::console {

// True when keys can be read from standard input.
bool keys_available();

// True when a key is waiting; never waits.
bool key_pressed();

// Waits for one key and returns its byte; a key that sends an escape
// sequence returns the escape byte (27) and the rest of its sequence is
// consumed with it. Returns -1 at once without a terminal, and -1 when
// *stop becomes non-zero while waiting.
int read_key(const volatile std::sig_atomic_t* stop = nullptr);

// Puts the terminal back in the mode it had before the first key use.
// Async-signal-safe; does nothing when the mode was never changed.
void restore_terminal();

// A temporary file that a signal ending the process removes before it ends
// it (restore_and_reraise): a picture half made under a temporary name is
// not left behind. Null forgets it. The name is copied.
void remove_on_abrupt_end(const char* path);

// A signal handler: restores the terminal, removes the temporary file, then raises the signal again
// with its default action (which ends the process).
void restore_and_reraise(int sig);

}  // namespace orv::console
