// The bootstrap program that every start runs, with the shell script inside.
#pragma once
#include <string>

// The shell script's text in base64, generated from scripts/main.ORVA.
extern const char* const kShellScriptBase64;

// The bootstrap text: it runs "main.ORVA", or restores it when it is missing.
std::string bootstrap_text();
