// End-to-end runs under faults of the machine: memory running out, standard
// output that cannot take what is written. Each runs the real binary with a
// main.ORVA of its own in a private folder.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process.h"

namespace fs = std::filesystem;
using e2e::ChildSetup;
using e2e::loading_lines;
using e2e::Output;
using e2e::ProcessResult;

namespace {

const std::string kBinary = ORVA_BINARY;
const std::string kStart = "Starting ORVA 3\n";

// AddressSanitizer reserves terabytes of address space and stops the
// process itself when an allocation fails: a memory limit cannot be tried
// there. (The tests are a g++ build, which names the sanitizer this way.)
#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Room for the interpreter and its 256 MiB stack, and not much more.
const ChildSetup kLittleMemory{.limits = {{RLIMIT_AS, rlim_t{512} << 20}}};

// Runs `script` as main.ORVA in `dir`.
ProcessResult run_main(const fs::path& dir, const std::string& script, const ChildSetup& setup = {}) {
    e2e::write_file(dir / "main.ORVA", script);
    return e2e::run_process({kBinary}, dir, "", 60, setup);
}

struct MemoryCase {
    const char* name;
    std::string script;  // after a first line that prints without a line end
    std::string statement;
    int line;
};

// Whatever runs out (a string, a list, the parsed lines of a text), the run
// ends like any other runtime error: a report naming the statement, what was
// printed so far flushed, status 1, no abort.
TEST(OutOfMemory, EndsTheRunWithAReport) {
    if (kSanitized) GTEST_SKIP() << "memory limits do not work under sanitizers";
    const std::vector<MemoryCase> cases = {
        {"a string", "s = \"x\"\nuntil (1) {\ns = (s + s)\n}\n", "s = (s + s)", 4},
        {"a list", "list l\nuntil (1) {\nadd l 1\n}\n", "add l 1", 4},
        {"the lines of a text", "nl = \"\n\"\ns = ((\"x = 1\" + nl) * 2000000)\nexec s\n", "exec s", 5},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const std::string script = "$print$(\"so far\" \"nah\")\n" + c.script;
        ProcessResult r = run_main(dir.path(), script, kLittleMemory);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kStart + loading_lines(script) + "so far");
        EXPECT_EQ(r.err.rfind("orva: error: out of memory\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("in statement: " + c.statement + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("at line " + std::to_string(c.line) + " of main.ORVA"), std::string::npos) << r.err;
    }
}

// A file too large for memory used to read as "", and writing that back
// emptied it. Sparse: a gigabyte that takes no room on the disk.
TEST(OutOfMemory, AFileTooLargeToReadIsAnError) {
    if (kSanitized) GTEST_SKIP() << "memory limits do not work under sanitizers";
    for (const std::string reader : {"_readfile", "_readbinfile"}) {
        SCOPED_TRACE(reader);
        e2e::TempDir dir;
        const fs::path big = dir.path() / "big.txt";
        { std::ofstream(big) << "start"; }
        fs::resize_file(big, std::uintmax_t{1} << 30);
        const std::string script = "t = $" + reader + "$(\"big.txt\")\n$_writefile$(\"big.txt\" t)\n";
        ProcessResult r = run_main(dir.path(), script, kLittleMemory);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kStart + loading_lines(script));
        const std::string report = "orva: error: filesystem error: cannot read file: " +
                                   std::make_error_code(std::errc::not_enough_memory).message() + " [big.txt]\n";
        EXPECT_EQ(r.err.rfind(report, 0), 0u) << r.err;
        EXPECT_EQ(fs::file_size(big), std::uintmax_t{1} << 30);
        std::string head(5, '\0');
        std::ifstream(big).read(head.data(), 5);
        EXPECT_EQ(head, "start");
    }
}

struct OutputCase {
    const char* name;
    ChildSetup setup;
    int cause;
};

// The first write that fails ends the run with a short report and status 1;
// nothing of the script runs after it.
TEST(FailedOutput, EndsTheRunWithAReport) {
    const std::vector<OutputCase> cases = {
        {"a full device", {.output = Output::DevFull}, ENOSPC},
        {"a closed standard output", {.output = Output::Closed}, EBADF},
        {"a pipe without a reader, SIGPIPE ignored",
         {.ignored_signals = {SIGPIPE}, .output = Output::PipeWithoutReader},
         EPIPE},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup.output == Output::DevFull && !fs::exists("/dev/full")) continue;
        e2e::TempDir dir;
        ProcessResult r = run_main(dir.path(), "$_writefile$(\"ran\" \"\")\n", c.setup);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "orva: error: cannot write to standard output: " + std::string(std::strerror(c.cause)) + "\n");
        // The bootstrap's first line already failed.
        EXPECT_FALSE(fs::exists(dir.path() / "ran"));
    }
}

// A reader that went away ends the interpreter quietly through SIGPIPE, as
// it does every other program.
TEST(FailedOutput, PipeWithoutReaderEndsThroughSigpipe) {
    e2e::TempDir dir;
    ProcessResult r = run_main(dir.path(), "$_writefile$(\"ran\" \"\")\n", {.output = Output::PipeWithoutReader});
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir.path() / "ran"));
}

}  // namespace
