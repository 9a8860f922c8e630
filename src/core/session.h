// The interactive session: standard input and output both terminals. The
// shell runs each typed line with `exec`; the outermost `exec` statement
// that runs is where an error or an interrupt ends, so the session goes on.
#pragma once
#include "core/executor.h"

// Set once by the host, before the bootstrap runs.
void set_interactive_session(bool on);
bool interactive_session();

// Whether an `exec` statement that starts now is the one that takes the
// errors of its text: in an interactive session, when no other runs.
bool exec_takes_errors();
// `exec OPERAND` as that statement: the text runs as `exec` runs it; a
// runtime error, an unbalanced text or an interrupt is reported and ends
// this statement only. A text that is one operand and no statement shows
// that operand's value.
void exec_typed_line(Run& run, const Token& operand);
