// The line editor of an interactive session: GNU readline when the build
// found it (line editing, history kept in the home folder, completion),
// else plain line reading. Either way a text typed at the shell's prompt
// goes on over further lines while a brace or parenthesis is open.
#pragma once
#include "core/io.h"

// The editor for `input` at a terminal; it lives as long as the process.
LineEditor& terminal_line_editor();
