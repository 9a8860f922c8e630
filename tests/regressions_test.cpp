// Replays every input kept under fuzz/regressions/<target>/ through the entry
// point that target fuzzes. Each input runs in a child process, so that a
// crash, a sanitizer report, a hang or a memory blow-up fails that input
// alone and names it; the child must end with one of the interpreter's own
// outcomes: finished (0), runtime error (1) or unbalanced text (51).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fuzz/entry_points.h"

namespace {

namespace fs = std::filesystem;

// An input that needs longer than this, or more memory than this, is a
// finding in itself (the fuzzers stop at 10 s and 2.5 GiB).
constexpr unsigned kSecondsPerInput = 120;
constexpr long kMaxResidentKiB = 1L << 20;  // 1 GiB

fs::path regressions_dir() { return fs::path(ORVA_SOURCE_DIR) / "fuzz" / "regressions"; }

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Child exit codes for the three expected outcomes; anything else (a
// sanitizer's exit code, a signal) is a failure.
int exit_code_for(int status) {
    switch (status) {
        case 0: return 70;
        case 1: return 71;
        case 51: return 72;
        default: return 73;
    }
}

// Empty when `file` ended in an expected outcome, else what went wrong.
std::string replay(const std::string& target, const fs::path& file) {
    std::string data = read_bytes(file);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        alarm(kSecondsPerInput);
        int status = orva_fuzz::run_entry(target, data);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(exit_code_for(status));
    }
    int wstatus = 0;
    rusage usage{};
    if (wait4(pid, &wstatus, 0, &usage) != pid) return "wait failed";
    if (WIFSIGNALED(wstatus)) {
        int sig = WTERMSIG(wstatus);
        if (sig == SIGALRM) return "no outcome within " + std::to_string(kSecondsPerInput) + " s";
        return std::string("killed by signal ") + strsignal(sig);
    }
    int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (code == 73) return "ended with a status other than 0, 1 or 51";
    if (code < 70 || code > 72) return "exited with code " + std::to_string(code) + " (a crash or sanitizer report)";
    if (usage.ru_maxrss > kMaxResidentKiB)
        return "needed " + std::to_string(usage.ru_maxrss / 1024) + " MiB of memory";
    return {};
}

std::vector<fs::path> inputs_of(const std::string& target) {
    std::vector<fs::path> files;
    fs::path dir = regressions_dir() / target;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegressions, EveryFolderNamesATarget) {
    ASSERT_TRUE(fs::is_directory(regressions_dir())) << regressions_dir();
    for (const fs::directory_entry& e : fs::directory_iterator(regressions_dir())) {
        if (!e.is_directory()) continue;
        std::string name = e.path().filename().string();
        const auto& targets = orva_fuzz::kTargetNames;
        EXPECT_NE(std::find(std::begin(targets), std::end(targets), name), std::end(targets))
            << "fuzz/regressions/" << name << " is no fuzz target: its inputs would never be replayed";
    }
}

class Replay : public ::testing::TestWithParam<const char*> {
protected:
    // Made here, before any fork, so the children share it and this process
    // removes it when it ends.
    static void SetUpTestSuite() { orva_fuzz::scratch_dir(); }
};

TEST_P(Replay, EveryInputEndsInAnExpectedOutcome) {
    const std::string target = GetParam();
    for (const fs::path& file : inputs_of(target)) {
        std::string failure = replay(target, file);
        EXPECT_EQ(failure, "") << "fuzz/regressions/" << target << "/" << file.filename().string();
    }
}

INSTANTIATE_TEST_SUITE_P(FuzzRegressions, Replay, ::testing::ValuesIn(orva_fuzz::kTargetNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
