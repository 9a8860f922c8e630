// Entry points shared by the fuzz targets and the regression test: each one
// feeds one input to one part of the interpreter and returns the status the
// input ended with (0 finished, 1 runtime error, 51 unbalanced text, or the
// status of an end-of-input request). Anything else -- a crash, a sanitizer
// report, an exception of another type, a broken round trip -- ends the
// process, which is what a fuzzer or a forked test child reports.
//
// File-system effects stay inside a scratch directory made once per process
// under /tmp: every run starts there with the directory emptied, and the
// file-system built-ins refuse (with a runtime error) any path that leads
// out of it, so a generated `$_cd$("..")` or `$_rm$("/")` touches nothing
// else. Standard input is an empty string, so a program that reads input
// ends instead of waiting.
#pragma once
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <utility>
#include <vector>

#include "builtins/base64.h"
#include "builtins/lz77.h"
#include "builtins/registry.h"
#include "builtins/serialize.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/interpreter.h"
#include "core/io.h"
#include "core/limits.h"
#include "core/tokenizer.h"
#include "core/value.h"

namespace orva_fuzz {

namespace fs = std::filesystem;

// Longest input each entry point takes; longer ones are skipped (a fuzzer
// should not spend its time on them, and run time grows with length).
constexpr std::size_t kMaxProgram = 8192;
constexpr std::size_t kMaxExpression = 4096;
constexpr std::size_t kMaxText = 1 << 16;  // tokenizer and decoders
// Round trips are checked for decoded data up to this size.
constexpr std::size_t kMaxRoundTrip = 1 << 16;

// ---- Failing loudly -----------------------------------------------------------

[[noreturn]] inline void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "orva-fuzz: %s", what);
    if (!detail.empty()) std::fprintf(stderr, " (%.*s)", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
}

// ---- Console: no input, output counted and dropped ---------------------------

struct QuietConsole : Console {
    std::size_t written = 0;
    void write(std::string_view text) override { written += text.size(); }
    void flush() override {}
    bool read_line(std::string&) override { return false; }
    int read_key() override { return -1; }
};

struct ConsoleScope {
    QuietConsole console;
    ConsoleScope() { set_console(&console); }
    ~ConsoleScope() { set_console(nullptr); }
    ConsoleScope(const ConsoleScope&) = delete;
    ConsoleScope& operator=(const ConsoleScope&) = delete;
};

// ---- Scratch directory --------------------------------------------------------

// Scratch directories are named after their process; those of processes
// that are gone (a crash or a fuzzer's timeout ends a process without its
// exit handlers) are removed when the next one is made.
constexpr std::string_view kScratchPrefix = "orva-fuzz-";

inline void remove_stale_scratch_dirs() {
    std::error_code ec;
    for (fs::directory_iterator it("/tmp", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(kScratchPrefix, 0) != 0) continue;
        std::size_t dash = name.find('-', kScratchPrefix.size());
        if (dash == std::string::npos) continue;
        std::string pid_text = name.substr(kScratchPrefix.size(), dash - kScratchPrefix.size());
        if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(pid_text));
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code rm_ec;
        fs::remove_all(it->path(), rm_ec);
    }
}

inline fs::path make_scratch() {
    remove_stale_scratch_dirs();
    std::string name = "/tmp/" + std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data())) broken("cannot create the scratch directory");
    fs::path p = fs::canonical(name);
    // Removed when the process ends normally.
    static const fs::path* to_remove = new fs::path(p);
    std::atexit([] {
        std::error_code ec;
        fs::current_path("/tmp", ec);
        fs::remove_all(*to_remove, ec);
    });
    return p;
}

inline const fs::path& scratch_dir() {
    static const fs::path dir = make_scratch();
    return dir;
}

// The working directory the process started in: restored after every run,
// so that a fuzzer's relative corpus and artifact paths keep working.
inline const fs::path& home_dir() {
    static const fs::path dir = fs::current_path();
    return dir;
}

// An empty scratch directory as the working directory while it lives.
struct ScratchScope {
    ScratchScope() {
        home_dir();
        const fs::path& dir = scratch_dir();
        std::error_code ec;
        fs::current_path("/tmp", ec);  // the last run may have removed its working directory
        fs::create_directories(dir, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code rm_ec;
            fs::remove_all(it->path(), rm_ec);
        }
        fs::current_path(dir, ec);
        if (ec) broken("cannot enter the scratch directory", ec.message());
    }
    ~ScratchScope() {
        std::error_code ec;
        fs::current_path(home_dir(), ec);
    }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
};

// ---- Path guard for the file-system built-ins ---------------------------------

inline const char* const kGuardedBuiltins[] = {"_readfile", "_writefile", "_readbinfile", "_writebinfile",
                                               "_mkdir",    "_rm",        "_listdir",     "_exists",
                                               "_cd",       "_isdir"};
constexpr std::size_t kGuardedCount = sizeof(kGuardedBuiltins) / sizeof(kGuardedBuiltins[0]);
inline BuiltinFn g_unguarded[kGuardedCount] = {};

// Nothing in the language makes symbolic links, so below the scratch
// directory the lexical form of a path is where it leads.
inline void check_path(const std::string& text) {
    if (text.find('\0') != std::string::npos) fail("fuzz harness: path refused", "contains a NUL byte");
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) fail("fuzz harness: path refused", "no working directory");
    fs::path p(std::u8string(text.begin(), text.end()));
    fs::path full = (p.is_absolute() ? p : cwd / p).lexically_normal();
    fs::path rel = full.lexically_relative(scratch_dir());
    if (rel.empty() || *rel.begin() == "..") fail("fuzz harness: path refused", "outside the scratch directory");
}

template <std::size_t I>
ValueRef guarded_builtin(VarTable& args) {
    if (Value* path = args.find("arg0")) check_path(to_text(*path));
    return g_unguarded[I](args);
}

template <std::size_t... I>
void bind_guards(VarTable& registry, std::index_sequence<I...>) {
    ((registry.bind(kGuardedBuiltins[I], make_cfunc(&guarded_builtin<I>))), ...);
}

// Fresh built-ins (a previous input may have assigned to one in place), the
// file-system ones behind the path guard.
inline void fresh_guarded_builtins() {
    register_builtins(true);
    VarTable& registry = builtin_registry();
    for (std::size_t i = 0; i < kGuardedCount; ++i) {
        Value* v = registry.find(kGuardedBuiltins[i]);
        if (!v || !v->cfunc()) broken("file-system built-in missing from the registry", kGuardedBuiltins[i]);
        g_unguarded[i] = v->cfunc();
    }
    bind_guards(registry, std::make_index_sequence<kGuardedCount>{});
    registry.mark_as_registry();
}

// Fresh built-ins for one run, emptied again when the run ends. An input may
// assign to a built-in in place, even a value that holds the built-in's own
// record (`_whereami = $_getvars`). Left in the registry, such a cycle would
// outlive its input, and at the process's exit the registry's destructor
// would drop it uncollected: a leak report with an empty input. Emptied here,
// it is garbage of its own input, which the collection after the run takes.
struct BuiltinsScope {
    BuiltinsScope() { fresh_guarded_builtins(); }
    ~BuiltinsScope() { builtin_registry().clear(); }
    BuiltinsScope(const BuiltinsScope&) = delete;
    BuiltinsScope& operator=(const BuiltinsScope&) = delete;
};

// ---- The interpreter's stack --------------------------------------------------

// The interpreter thread's stack and how much of it the interpreter may use
// before "nesting too deep". The binary gives itself 256 MiB with 224 MiB
// usable; here it is 32 MiB with 16 MiB usable:
// - AddressSanitizer cannot clear a stack larger than 64 MiB when an
//   exception unwinds it ("ASan is ignoring requested
//   __asan_handle_no_return") and then reports stale poison as
//   stack-buffer-overflow;
// - a recursion that the budget does not cover overflows a smaller stack
//   sooner, so the inputs that show it stay short and quick to replay.
// Builds with and without the sanitizer use the same sizes.
constexpr std::size_t kInterpreterStack = std::size_t(32) << 20;
constexpr std::size_t kInterpreterBudget = std::size_t(16) << 20;

// Runs jobs one at a time on a thread with that stack. The thread is made on
// first use and kept: a fresh large stack per input would cost more than
// most inputs do.
class InterpreterThread {
public:
    static InterpreterThread& get() {
        static InterpreterThread* t = new InterpreterThread;  // never joined
        return *t;
    }

    int run(const std::function<int()>& body) {
        if (!started_) return run_here(body);
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = &body;
        done_ = false;
        wake_.notify_one();
        finished_.wait(lock, [this] { return done_; });
        return status_;
    }

private:
    InterpreterThread() {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_t thread;
        started_ = pthread_attr_setstacksize(&attr, kInterpreterStack) == 0 &&
                   pthread_create(&thread, &attr, &InterpreterThread::loop, this) == 0;
        pthread_attr_destroy(&attr);
    }

    static int call(const std::function<int()>& body) {
        try {
            return body();
        } catch (const std::exception& e) {
            broken("exception of an unexpected type escaped", std::string(typeid(e).name()) + ": " + e.what());
        }
    }

    // Without a large stack: here, within the usual one, as the binary does.
    static int run_here(const std::function<int()>& body) {
        set_stack_budget(std::size_t(4) << 20);
        return call(body);
    }

    static void* loop(void* self) {
        auto* t = static_cast<InterpreterThread*>(self);
        std::unique_lock<std::mutex> lock(t->mutex_);
        for (;;) {
            t->wake_.wait(lock, [t] { return t->job_ != nullptr; });
            const std::function<int()>* job = t->job_;
            lock.unlock();
            set_stack_budget(kInterpreterBudget);
            int status = call(*job);
            lock.lock();
            t->job_ = nullptr;
            t->status_ = status;
            t->done_ = true;
            t->finished_.notify_one();
        }
        return nullptr;
    }

    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<int()>* job_ = nullptr;
    bool done_ = false;
    int status_ = 0;
};

inline int on_interpreter_stack(const std::function<int()>& body) { return InterpreterThread::get().run(body); }

// The expected ways out of the interpreter, as statuses.
template <class F>
int expected_outcome(F&& body) {
    try {
        body();
        return 0;
    } catch (const OrvaError&) {
        return 1;
    } catch (const ParseError&) {
        return 51;
    } catch (const ExitRequest& e) {
        return e.status;
    }
}

// ---- Entry points -------------------------------------------------------------

inline int tokenizer_entry(std::string_view data) {
    return on_interpreter_stack([&] {
        return expected_outcome([&] {
            Program p = tokenize(data);
            if (p.lines.empty()) broken("tokenize returned no token line");
            for (const TokenLine& line : p.lines)
                if (line.tokens.empty()) broken("tokenize returned an empty token line");
        });
    });
}

// The first byte chooses `run_blocks`; the rest is the expression text,
// evaluated against a table holding the built-ins and one name per type.
inline int expression_entry(std::string_view data) {
    if (data.empty()) return 0;
    bool run_blocks = (static_cast<unsigned char>(data[0]) & 1) != 0;
    std::string text(data.substr(1));
    int status = on_interpreter_stack([&] {
        ScratchScope scratch;
        ConsoleScope console;
        BuiltinsScope builtins;
        return expected_outcome([&] {
            VarTable table;
            for (const auto& entry : builtin_registry()) table.bind(entry.name, entry.value);
            table.bind("i", make_integer(7));
            table.bind("n", make_integer(-3));
            table.bind("x", make_float(2.5L));
            table.bind("s", make_string("abc"));
            table.bind("t", make_string("12"));
            table.bind("l", make_list({make_integer(1), make_string("two"), make_float(3.5L)}));
            table.bind("b", make_bytes({0, 65, 255}));
            table.bind("f", make_func("{ end (arg0 + 1) }"));
            table.bind("u", new_value());
            ValueRef v = evaluate(text, View(table), run_blocks);
            if (v) (void)to_text(*v);
        });
    });
    collect_cycles();
    return status;
}

inline int program_entry(std::string_view data) {
    std::string text(data);
    int status = on_interpreter_stack([&] {
        ScratchScope scratch;
        ConsoleScope console;
        BuiltinsScope builtins;
        Outcome o = run_top_level(text, Origin{"fuzz.ORVA", 1});
        // An unbalanced text (51) is reported on standard error as well.
        const bool reported = o.status == 1 || o.status == 51;
        if (reported == o.error_report.empty()) broken("an error status and an error report go together");
        return o.status;
    });
    collect_cycles();
    return status;
}

inline int decodelist_entry(std::string_view data) {
    int status = on_interpreter_stack([&] {
        return expected_outcome([&] {
            ValueRef list = decode_list(data);
            if (!list || list->type != Type::List) broken("decode_list gave no list");
            (void)encode_list(list->items);
        });
    });
    collect_cycles();
    return status;
}

inline int decodebytes_entry(std::string_view data) {
    return on_interpreter_stack([&] {
        return expected_outcome([&] {
            std::vector<std::uint8_t> bytes = decode_bytes(data);
            std::string text = encode_bytes(bytes);
            if (text.size() != 3 * bytes.size()) broken("encode_bytes does not write three digits a byte");
            if (decode_bytes(text) != bytes) broken("decode_bytes(encode_bytes(b)) differs from b");
        });
    });
}

inline int base64decode_entry(std::string_view data) {
    return on_interpreter_stack([&] {
        return expected_outcome([&] {
            std::string out = base64_decode(data);
            if (out.size() > kMaxRoundTrip) return;
            if (base64_decode(base64_encode(out)) != out) broken("base64 decode(encode(d)) differs from d");
        });
    });
}

inline int lz77decompress_entry(std::string_view data) {
    return on_interpreter_stack([&] {
        return expected_outcome([&] {
            std::string out = expand(read_tokens(data));
            if (out.size() > kMaxRoundTrip) return;
            if (expand(read_tokens(write_tokens(lz77_compress(out)))) != out)
                broken("LZ77 decompress(compress(d)) differs from d");
        });
    });
}

// The longest input an entry point takes.
inline std::size_t max_input(std::string_view target) {
    if (target == "program") return kMaxProgram;
    if (target == "expression") return kMaxExpression + 1;
    return kMaxText;
}

// The targets, named as their directories under fuzz/corpus and fuzz/regressions.
inline const char* const kTargetNames[] = {"tokenizer",   "expression",   "program",       "decodelist",
                                           "decodebytes", "base64decode", "lz77decompress"};

// Runs `data` through the entry point named `target` (the name of its
// directory under fuzz/corpus and fuzz/regressions). -1: no such target.
inline int run_entry(std::string_view target, std::string_view data) {
    if (target == "tokenizer") return tokenizer_entry(data);
    if (target == "expression") return expression_entry(data);
    if (target == "program") return program_entry(data);
    if (target == "decodelist") return decodelist_entry(data);
    if (target == "decodebytes") return decodebytes_entry(data);
    if (target == "base64decode") return base64decode_entry(data);
    if (target == "lz77decompress") return lz77decompress_entry(data);
    return -1;
}

}  // namespace orva_fuzz
