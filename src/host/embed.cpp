// Build tool: writes the C++ source that carries the shell script in base64.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "builtins/base64.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: orva_embed SCRIPT OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "orva_embed: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(argv[2], std::ios::binary);
    out << "// Generated from the shell script at build time; do not edit.\n"
        << "#include \"host/bootstrap.h\"\n\n"
        << "const char* const kShellScriptBase64 = \"" << base64_encode(script) << "\";\n";
    return out ? 0 : 1;
}
