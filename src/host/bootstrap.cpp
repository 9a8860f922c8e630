// The bootstrap program that every start runs, with the shell script inside.
#include "host/bootstrap.h"

// Splices the base64 script between quotes as the value of REPL, which needs no escaping because
// base64 has no quote or backslash. REPL is bound ahead of the two opposite existence tests, since
// the missing-file branch decodes it to write main.ORVA.
std::string bootstrap_text() {
    return std::string("\n$print$(\"Starting ORVA 3\")\nREPL = \"") + kShellScriptBase64 +
           "\"\n"
           "compare $_exists$(\"main.ORVA\") {\n"
           "        __REPL__ = $_readfile$(\"main.ORVA\")\n"
           "        also \"main\"\n"
           "}\n"
           "compare (not $_exists$(\"main.ORVA\")) {\n"
           "        $print$(\"file main.ORVA not found!\")\n"
           "        $print$(\"restoring file with built-in REPL.\")\n"
           "        $_writefile$(\"main.ORVA\" $_base64decode$(REPL))\n"
           "        $print$(\"press enter to exit. \" \"nah\")\n"
           "        $input\n"
           "}\n";
}
