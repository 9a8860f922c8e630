// Runs a program as a child process in a chosen folder with a given standard
// input and hands back exactly what it wrote and how it ended.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace e2e {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orva-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        // The interpreter reports the folder as the system resolves it.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes as given (no line-end translation), creating parent folders.
inline void write_file(const std::filesystem::path& p, const std::string& content) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The first of the ways a program is found on PATH, if any.
inline std::optional<std::string> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// What `also` writes while it reads a file of this text.
inline std::string loading_lines(const std::string& text) {
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    std::string out = "reading file...\n";
    for (std::size_t i = 0; i < lines; ++i) out += "line " + std::to_string(i) + "\r";
    return out + "\nOK.\n";
}

struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status; -1 when a signal ended the process
    int signal = 0;   // the signal that ended it, else 0
};

// Where the child's standard output goes: a file read back afterwards, or a
// place where every write fails.
enum class Output { Captured, Closed, DevFull, PipeWithoutReader };

// How a child starts unlike a user's process: resource limits (setrlimit,
// soft and hard alike), signals it inherits as ignored, its standard output.
struct ChildSetup {
    std::vector<std::pair<int, rlim_t>> limits = {};
    std::vector<int> ignored_signals = {};
    Output output = Output::Captured;
};

// Runs argv[0] (looked up on PATH when it has no "/") with the other elements
// as its arguments, in `cwd`, with `input` as its whole standard input.
// Standard output and error go to files, not pipes: a child that leaves a
// daemon behind (tmux does) would keep a pipe open and the reader waiting.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                 const std::string& input, unsigned timeout_seconds = 30,
                                 const ChildSetup& setup = {}) {
    if (argv.empty()) throw std::invalid_argument("run_process: empty argv");
    TempDir io;
    const std::string in_path = (io.path() / "stdin").string();
    const std::string out_path = (io.path() / "stdout").string();
    const std::string err_path = (io.path() / "stderr").string();
    const std::string dir = cwd.string();
    write_file(in_path, input);

    std::vector<std::string> args_copy = argv;
    std::vector<char*> args;
    for (std::string& a : args_copy) args.push_back(a.data());
    args.push_back(nullptr);

    // A pipe whose reading end is closed before the child starts.
    int dead_pipe[2] = {-1, -1};
    if (setup.output == Output::PipeWithoutReader) {
        if (pipe(dead_pipe) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        close(dead_pipe[0]);
    }

    pid_t pid = fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int in = open(in_path.c_str(), O_RDONLY);
        int out = setup.output == Output::DevFull             ? open("/dev/full", O_WRONLY)
                  : setup.output == Output::PipeWithoutReader ? dead_pipe[1]
                                                              : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0)
            _exit(127);
        close(in);
        close(out);
        close(err);
        if (setup.output == Output::Closed) close(1);
        for (const auto& [resource, value] : setup.limits) {
            rlimit limit{value, value};
            if (setrlimit(resource, &limit) != 0) _exit(127);
        }
        for (int sig : setup.ignored_signals) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            if (sigaction(sig, &ignore, nullptr) != 0) _exit(127);
        }
        // A child that hangs must not hang the test run; the alarm survives exec.
        alarm(timeout_seconds);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (dead_pipe[1] >= 0) close(dead_pipe[1]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    ProcessResult r;
    if (setup.output == Output::Captured) r.out = read_file(out_path);
    r.err = read_file(err_path);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    return r;
}

}  // namespace e2e
