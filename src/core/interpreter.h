// Running a top-level program: the one place where errors become exit statuses.
#pragma once
#include <string>

#include "core/executor.h"

struct Outcome {
    int status = 0;            // 0 finished, 1 runtime error, 51 unbalanced text
    std::string error_report;  // for standard error; empty when the run finished
};

// Fills the registry, binds "__REPL__" to `text` in a fresh global table and
// runs `text` in it. Standard output is flushed before the outcome returns.
Outcome run_top_level(const std::string& text, const Origin& origin);
