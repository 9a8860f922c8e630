/*
 * Runs the file built-ins the way a script call would reach them, then checks the result both
 * through the returned value and by looking at the disk with the standard library. A test names a
 * built-in, which is looked up in one shared table and called with positional arguments; a failure
 * is turned into its message so that the whole text can be compared. The fixture gives each test
 * an empty current directory, which is why nearly all paths here are short and relative. The
 * directory, the umask and the file-size limit belong to the whole process, so whatever changes
 * them must put them back.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "builtins/registry.h"
#include "core/convert.h"
#include "core/error.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Built on first use and then shared by all tests. The fixture calls it before it takes its count
// of live values, so whatever the registration creates is part of the baseline and not reported as
// left behind by the first test.
VarTable& registry() {
    static VarTable r = [] {
        VarTable t;
        register_filesystem(t);
        return t;
    }();
    return r;
}

// Arguments are bound by position as "arg0", "arg1" and so on, in a table made for this one call,
// so nothing carries over from one call to the next. Errors thrown by the built-in pass through;
// error_of is the variant that catches them.
ValueRef call(const char* name, std::vector<ValueRef> args) {
    Value* fn = registry().find(name);
    EXPECT_NE(fn, nullptr) << name;
    VarTable table;
    for (std::size_t i = 0; i < args.size(); ++i) table.bind("arg" + std::to_string(i), args[i]);
    return fn->cfunc()(table);
}

ValueRef str(std::string text) { return make_string(std::move(text)); }

// The stream is a temporary, so it is flushed and closed by the end of the statement and the
// built-in under test sees the full content. Existing content is truncated.
void put(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
}

// Reads the raw bytes, line ends and NUL bytes included, without going through the built-ins. A
// file that cannot be opened gives "", so a test that expects emptiness has to check existence
// separately.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the wording from the standard library, so the expected messages do not depend on how a
// platform phrases its errors.
std::string cause(std::errc e) { return std::make_error_code(e).message(); }

// The message of the error a built-in call ends with, or "(no error)".
std::string error_of(const char* name, std::vector<ValueRef> args) {
    // Only OrvaError is turned into text. Any other exception leaves this function and fails the
    // test, so a built-in that lets a foreign exception escape is noticed.
    try {
        call(name, std::move(args));
    } catch (const OrvaError& e) {
        return e.message;
    }
    return "(no error)";
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // Hidden names are listed as well, so a temporary file left beside a target shows up in the
    // comparison. The order of a directory iterator is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, so for a link this is the mode of the file it leads to. The mask 07777 keeps the
// nine permission bits plus set-user-ID, set-group-ID and sticky.
unsigned mode_of(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 07777; }

// While it lives, files cannot grow past `bytes` and SIGXFSZ is ignored, so
// that a write past the limit fails instead of ending the test.
class FileSizeLimit {
public:
    // The initializer ignores the signal before the body lowers the limit, so there is no moment
    // at which a write could end the process. With the signal ignored, a write past the limit
    // fails with "file too large", which the tests expect to see in the message.
    explicit FileSizeLimit(rlim_t bytes) : saved_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again in the destructor.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the limit goes back up while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    // A copy would restore the process-wide state a second time, at the end of its own life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int);
};

// The umask while it lives.
class Umask {
public:
    // umask() sets the new mask and returns the former one, so one call both applies and saves.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// The names a list value holds, sorted because directory order is not fixed. An element that is
// not a string is reported as a failure but does not stop the walk.
std::vector<std::string> sorted_names(const Value& list) {
    std::vector<std::string> names;
    for_each_element(list.items, [&](const Value& item) {
        EXPECT_EQ(item.type, Type::String);
        names.push_back(item.text);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Each test runs in a fresh directory of its own, which is also the current
// directory; the previous one is restored afterwards, whatever `_cd` did.
// Every Value a test makes is gone once the test is over.
class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the current directory changes below, or TearDown would have nowhere
        // to return to.
        saved_ = fs::current_path();
        std::random_device rd;
        // Two random numbers keep test processes that run at the same time out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("orva-fs-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directory(dir_);
        fs::current_path(dir_);
        registry();
        // A collection precedes the count here and in TearDown, so both numbers are taken in the
        // same state and can be compared for equality.
        collect_cycles();
        live_ = live_value_count();
    }
    void TearDown() override {
        // The test body has returned by now, so its local references are gone and a difference in
        // the count means that something still holds a value.
        collect_cycles();
        EXPECT_EQ(live_value_count(), live_) << "Values left behind";
        // Leave the directory before it is removed; a test may also have moved elsewhere with
        // `_cd`.
        fs::current_path(saved_);
        std::error_code ec;
        // Some tests take write permission away from a folder, which would keep remove_all from
        // emptying it. The iterator enters a folder only when it advances, so the permissions are
        // added before it has to open that folder.
        for (auto& e : fs::recursive_directory_iterator(dir_, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path saved_, dir_;
    // The number of live values when the test began, compared again in TearDown.
    std::size_t live_ = 0;
};

// At most one line end goes: "a\n\n" becomes "a\n", not "a". Line ends at the start and blanks
// before the last line end stay.
TEST_F(FileSystem, ReadFileDropsTheFinalLineEnd) {
    struct Case {
        std::string content, text;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb"}, {"a\nb", "a\nb"}, {"a\n\n", "a\n"}, {"\n", ""},
        {"", ""},           {"x", "x"},       {"\n\nz", "\n\nz"}, {"tab\there  \n", "tab\there  "},
    };
    for (const Case& c : cases) {
        put("f.txt", c.content);
        ValueRef v = call("_readfile", {str("f.txt")});
        EXPECT_EQ(v->type, Type::String);
        EXPECT_EQ(v->text, c.text) << c.content;
    }
}

// A missing file, a directory and a path through a missing folder all give an empty string and no
// error. ReadFileThatFailsIsAnError covers the other side of this rule.
TEST_F(FileSystem, ReadFileOfWhatCannotBeReadIsEmpty) {
    fs::create_directory("sub");
    for (std::string path : {"missing.txt", "sub", "nodir/x"}) {
        ValueRef v = call("_readfile", {str(path)});
        EXPECT_EQ(v->type, Type::String) << path;
        EXPECT_EQ(v->text, "") << path;
    }
}

TEST_F(FileSystem, WriteFileWritesTheTextForm) {
    struct Case {
        ValueRef content;
        std::string written;
    };
    // A string is written bare, but inside a list it is quoted. Bytes have an empty text form
    // here: {65, 66} leaves an empty file, not "AB".
    const Case cases[] = {
        {str("two\nlines"), "two\nlines"},
        {make_integer(-42), "-42"},
        {make_float(2.5L), "2.5"},
        {make_list({make_integer(1), str("a")}), "[1, \"a\"]"},
        {make_bytes({65, 66}), ""},
    };
    for (const Case& c : cases) {
        // Longer than any of the new contents, so a tail of the old text would show if the file
        // were overwritten without being cut.
        put("out.txt", "old content that is longer than the new one");
        ValueRef result = call("_writefile", {str("out.txt"), c.content});
        EXPECT_EQ(result->type, Type::Unspecified);
        EXPECT_EQ(contents("out.txt"), c.written);
    }
}

// A consequence of the two rules above: the four bytes "a\nb\n" are read as "a\nb", and the writer
// adds no line end, so three bytes arrive.
TEST_F(FileSystem, CopyingThroughReadFileLosesTheFinalLineEnd) {
    put("src.txt", "a\nb\n");
    call("_writefile", {str("dst.txt"), call("_readfile", {str("src.txt")})});
    EXPECT_EQ(contents("dst.txt"), "a\nb");
}

// The integer 5 names the file "5". The same two values are inspected after the call, since a
// built-in that converted its arguments in place would change them for the caller too.
TEST_F(FileSystem, PathsAreTextFormsAndArgumentsStayUnchanged) {
    ValueRef path = make_integer(5);
    ValueRef content = make_list({make_integer(1)});
    call("_writefile", {path, content});
    EXPECT_EQ(contents("5"), "[1]");
    EXPECT_EQ(path->type, Type::Integer);
    EXPECT_EQ(content->type, Type::List);
    EXPECT_EQ(content->items.size(), 1u);
    EXPECT_EQ(call("_readfile", {make_integer(5)})->text, "[1]");
}

TEST_F(FileSystem, Utf8Paths) {
    // The two escaped bytes are one accented letter in UTF-8. The name must come back from the
    // listing byte for byte.
    std::string name = "caf\xC3\xA9.txt";
    call("_writefile", {str(name), str("x")});
    EXPECT_EQ(call("_readfile", {str(name)})->text, "x");
    EXPECT_EQ(sorted_names(*call("_listdir", {str(".")})), std::vector<std::string>{name});
}

TEST_F(FileSystem, WritersReportFilesTheyCannotWrite) {
    fs::create_directory("sub");
    // A link to itself can never be resolved, so opening it fails with "too many levels of
    // symbolic links".
    fs::create_symlink("loop", "loop");
    for (const char* writer : {"_writefile", "_writebinfile"}) {
        SCOPED_TRACE(writer);
        EXPECT_EQ(error_of(writer, {str("nodir/x"), make_bytes({1})}),
                  "filesystem error: cannot open file for writing: " + cause(std::errc::no_such_file_or_directory) +
                      " [nodir/x]");
        EXPECT_EQ(error_of(writer, {str("sub"), make_bytes({1})}),
                  "filesystem error: cannot open file for writing: " + cause(std::errc::is_a_directory) + " [sub]");
        EXPECT_EQ(error_of(writer, {str("loop"), make_bytes({1})}),
                  "filesystem error: cannot open file for writing: " +
                      cause(std::errc::too_many_symbolic_link_levels) + " [loop]");
        // A failed write does not create the missing parent folder on the way.
        EXPECT_FALSE(fs::exists("nodir"));
    }
}

TEST_F(FileSystem, WritersReportIncompleteWrites) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // This device can be opened, but writing to it reports a full disk. The three bytes may sit in
    // a buffer until it is flushed, while 100000 bytes are likely to fail during the write itself;
    // both must give the same message.
    std::string full_error =
        "filesystem error: cannot write file: " + cause(std::errc::no_space_on_device) + " [/dev/full]";
    EXPECT_EQ(error_of("_writefile", {str("/dev/full"), str("abc")}), full_error);
    EXPECT_EQ(error_of("_writebinfile", {str("/dev/full"), make_bytes(Bytes(100000, 7))}), full_error);
    // Nothing to write: nothing can fail.
    EXPECT_EQ(error_of("_writefile", {str("/dev/full"), str("")}), "(no error)");
}

// The new content goes to a file beside the old one first: a write that
// fails part-way (here: past the file-size limit) leaves the old content
// byte for byte, and no half-written file anywhere.
TEST_F(FileSystem, AWriteThatFailsPartWayLeavesTheOldContent) {
    // The explicit length carries the text past its embedded NUL; without it the string would stop
    // after "content", at 11 characters. The 29 covers the 28 characters spelled out and the
    // literal's own closing NUL.
    const std::string old("old\ncontent\0with a NUL byte\n", 29);
    struct Case {
        const char* writer;
        ValueRef content;
    };
    const Case cases[] = {
        {"_writefile", str(std::string(10000, 'n'))},
        {"_writebinfile", make_bytes(Bytes(10000, 'n'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        put("f.txt", old);
        std::string error;
        {
            // 10000 bytes against a limit of 4096: the write can start but not finish. The block
            // lifts the limit before the expectations run, since their output may itself go to a
            // file.
            FileSizeLimit limit(4096);
            error = error_of(c.writer, {str("f.txt"), c.content});
        }
        EXPECT_EQ(error, "filesystem error: cannot write file: " + cause(std::errc::file_too_large) + " [f.txt]");
        EXPECT_EQ(contents("f.txt"), old);
        // Also shows that the file written beside the target was removed after the failure.
        EXPECT_EQ(names_in("."), std::vector<std::string>{"f.txt"});
        // A new file is not left behind half-written.
        {
            FileSizeLimit limit(4096);
            error = error_of(c.writer, {str("new.txt"), c.content});
        }
        EXPECT_EQ(error, "filesystem error: cannot write file: " + cause(std::errc::file_too_large) + " [new.txt]");
        EXPECT_EQ(names_in("."), std::vector<std::string>{"f.txt"});
    }
}

// The file beside the target cannot be made: the old one stays as it was,
// even though it could itself be written.
TEST_F(FileSystem, AFolderThatTakesNoNewFileKeepsTheOldContent) {
    fs::create_directory("ro");
    put("ro/f", "old");
    // Read and search permission remain, so the folder can be listed and "ro/f" opened, but no
    // entry can be added. TearDown gives the write permission back.
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream("ro/probe").is_open()) GTEST_SKIP() << "running with privileges that ignore permissions";
    for (const char* writer : {"_writefile", "_writebinfile"}) {
        EXPECT_EQ(error_of(writer, {str("ro/f"), make_bytes({1})}),
                  "filesystem error: cannot open file for writing: " + cause(std::errc::permission_denied) + " [ro/f]")
            << writer;
        EXPECT_EQ(contents("ro/f"), "old");
        EXPECT_EQ(names_in("ro"), std::vector<std::string>{"f"});
    }
}

// What users see of a file stays as it was after a rewrite: a link still
// leads where it did and the file it leads to has the new content; permission
// bits stay; a new file gets the mode the umask gives.
TEST_F(FileSystem, ReplacingKeepsLinksAndPermissionBits) {
    // With this mask a new file gets 0666 without the bits of 027, which is 0640, the mode
    // expected below for "fresh" and for "new.txt".
    Umask umask(027);
    for (const std::string writer : {"_writefile", "_writebinfile"}) {
        SCOPED_TRACE(writer);
        // The same text in the type each writer takes; `_writebinfile` would leave an empty file
        // if given a string.
        auto content = [&](const std::string& text) {
            return writer == "_writefile" ? str(text) : make_bytes(Bytes(text.begin(), text.end()));
        };
        const fs::path w = writer;  // a folder of its own, so links resolve from inside it
        fs::create_directories(w / "real");
        put(w / "real" / "tool.sh", "old");
        // Set explicitly, so the umask does not apply. The mask would turn 0751 into 0750 and 0604
        // into 0600, so a replacement that got its mode filtered through the umask would be
        // caught.
        fs::permissions(w / "real" / "tool.sh", fs::perms(0751));
        // A relative link target is resolved from the folder holding the link. "chain" leads to
        // "run", which leads to "real/tool.sh"; "dangling" points to a file that does not exist
        // until the built-in writes it.
        fs::create_symlink("real/tool.sh", w / "run");
        fs::create_symlink("run", w / "chain");
        fs::create_symlink("real/new.txt", w / "dangling");
        put(w / "plain", "old");
        fs::permissions(w / "plain", fs::perms(0604));

        call(writer.c_str(), {str(writer + "/chain"), content("through two links")});
        call(writer.c_str(), {str(writer + "/dangling"), content("made behind the link")});
        call(writer.c_str(), {str(writer + "/plain"), content("plain")});
        call(writer.c_str(), {str(writer + "/fresh"), content("fresh")});

        // read_symlink returns the stored target without following it and throws if the path is no
        // longer a link, so this notices a link replaced by a regular file.
        EXPECT_EQ(fs::read_symlink(w / "chain"), "run");
        EXPECT_EQ(fs::read_symlink(w / "run"), "real/tool.sh");
        EXPECT_EQ(contents(w / "real" / "tool.sh"), "through two links");
        EXPECT_EQ(mode_of(w / "real" / "tool.sh"), 0751u);
        EXPECT_EQ(fs::read_symlink(w / "dangling"), "real/new.txt");
        EXPECT_EQ(contents(w / "real" / "new.txt"), "made behind the link");
        EXPECT_EQ(mode_of(w / "real" / "new.txt"), 0640u);
        EXPECT_EQ(contents(w / "plain"), "plain");
        EXPECT_EQ(mode_of(w / "plain"), 0604u);
        EXPECT_EQ(contents(w / "fresh"), "fresh");
        EXPECT_EQ(mode_of(w / "fresh"), 0640u);
        // Both folders are listed in full: a leftover helper file could lie beside the link or
        // beside the file it leads to.
        EXPECT_EQ(names_in(w), (std::vector<std::string>{"chain", "dangling", "fresh", "plain", "real", "run"}));
        EXPECT_EQ(names_in(w / "real"), (std::vector<std::string>{"new.txt", "tool.sh"}));
    }
}

// Cut short at the NUL byte, such a path would name another file; each
// built-in refuses it with its own operation before it touches anything.
TEST_F(FileSystem, PathsHoldingANulByteAreRefused) {
    // "a" and "d" exist so that a path cut at its NUL byte would reach something real. "n" does
    // not, so a shortened `_mkdir` path would create it and change the listing.
    put("a", "kept");
    fs::create_directory("d");
    // The length 3 is needed to get the NUL byte and the "b" into the strings.
    const std::string file("a\0b", 3), dir("d\0b", 3), fresh("n\0b", 3);
    struct Case {
        const char* builtin;
        std::string path;
        std::string operation;
    };
    // The expected operation is the first step of each built-in, which is why `_readbinfile`
    // complains about the file size and not about opening.
    const Case cases[] = {
        {"_readfile", file, "cannot open file for reading"},
        {"_writefile", file, "cannot open file for writing"},
        {"_readbinfile", file, "cannot get file size"},
        {"_writebinfile", file, "cannot open file for writing"},
        {"_mkdir", fresh, "cannot create directory"},
        {"_rm", file, "cannot remove"},
        {"_listdir", dir, "directory iterator cannot open directory"},
        {"_exists", file, "status"},
        {"_isdir", dir, "status"},
        {"_cd", dir, "cannot set current path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        // The message shows the NUL byte as a backslash and a zero, so the three-byte path "a\0b"
        // appears as four visible characters.
        const std::string shown = c.path.substr(0, 1) + "\\0b";
        // The second argument is there for the two writers; the other built-ins are handed it as
        // well, to keep one loop for all.
        EXPECT_EQ(error_of(c.builtin, {str(c.path), make_bytes({1})}),
                  "filesystem error: " + c.operation + ": " + cause(std::errc::invalid_argument) + " [" + shown + "]");
        EXPECT_EQ(contents("a"), "kept");
        EXPECT_EQ(names_in("."), (std::vector<std::string>{"a", "d"}));
        // Both sides are made canonical because the temporary directory may itself be reached
        // through a link, and then the two spellings could differ.
        EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_));
    }
}

// Only a file that cannot be opened reads as "": one whose reading fails
// would otherwise pass for an empty file.
TEST_F(FileSystem, ReadFileThatFailsIsAnError) {
    // A process's own memory cannot be read at offset 0.
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_EQ(error_of("_readfile", {str("/proc/self/mem")}),
              "filesystem error: cannot read file: " + cause(std::errc::io_error) + " [/proc/self/mem]");
}

TEST_F(FileSystem, ReadBinFileOfAFileShorterThanItsSizeIsAnError) {
    // Kernel attribute files claim a whole page and hold a few bytes.
    std::string shorter;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/class/net/lo/address"}) {
        std::error_code ec;
        // On failure file_size returns the largest possible number, which would pass the
        // comparison, so the error code has to be checked too. It is read after the call because
        // && evaluates left to right.
        if (fs::file_size(candidate, ec) > contents(candidate).size() && !ec) {
            shorter = candidate;
            break;
        }
    }
    if (shorter.empty()) GTEST_SKIP() << "no file shorter than its size";
    EXPECT_EQ(error_of("_readbinfile", {str(shorter)}),
              "filesystem error: cannot read file: unexpected end of file [" + shorter + "]");
}

TEST_F(FileSystem, BinaryFilesRoundTripByteForByte) {
    Bytes all;
    // Since 7 is odd, each run of 256 steps hits every byte value exactly once, so all values
    // occur three times. The line ends added after the loop would be lost if the binary path
    // trimmed like `_readfile`.
    for (int i = 0; i < 3 * 256; ++i) all.push_back(static_cast<std::uint8_t>(i * 7));
    all.push_back('\n');
    all.push_back('\r');
    call("_writebinfile", {str("data.bin"), make_bytes(all)});
    EXPECT_EQ(fs::file_size("data.bin"), all.size());
    ValueRef back = call("_readbinfile", {str("data.bin")});
    EXPECT_EQ(back->type, Type::Bytes);
    EXPECT_EQ(back->bytes(), all);
}

TEST_F(FileSystem, ReadBinFileOfAnEmptyFileIsEmptyBytes) {
    put("empty.bin", "");
    ValueRef v = call("_readbinfile", {str("empty.bin")});
    EXPECT_EQ(v->type, Type::Bytes);
    EXPECT_TRUE(v->bytes().empty());
}

TEST_F(FileSystem, ReadBinFileReadsFilesPastTwoGibibytesWhole) {
    // Sparse where the platform allows: only the marked bytes take space.
    const std::uintmax_t size = (std::uintmax_t(1) << 31) + 2;
    // The first byte, the two bytes on either side of the 2 GiB boundary (offsets 2147483647 and
    // 2147483648) and the last byte. An offset or size squeezed into a signed 32-bit number would
    // go wrong here.
    const std::uintmax_t marks[] = {0, (std::uintmax_t(1) << 31) - 1, std::uintmax_t(1) << 31, size - 1};
    {
        // The block closes the stream, so everything is on file before the size is checked.
        // Seeking past the end leaves gaps that read as zero.
        std::ofstream out("big.bin", std::ios::binary);
        for (int i = 0; i < 4; ++i) {
            out.seekp(static_cast<std::streamoff>(marks[i]));
            out.put(static_cast<char>(0xA0 + i));
        }
    }
    ASSERT_EQ(fs::file_size("big.bin"), size);
    ValueRef v = call("_readbinfile", {str("big.bin")});
    // Removed before the checks, since a failing ASSERT returns from the test at once.
    fs::remove("big.bin");
    const Bytes& bytes = v->bytes();
    ASSERT_EQ(bytes.size(), size);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[marks[i]], 0xA0 + i) << marks[i];
    // This offset, 1073741825, lies in a gap between the marks.
    EXPECT_EQ(bytes[size / 2], 0);
}

TEST_F(FileSystem, ReadBinFileNeedsAFileSize) {
    fs::create_directory("sub");
    EXPECT_EQ(error_of("_readbinfile", {str("missing.bin")}),
              "filesystem error: cannot get file size: " + cause(std::errc::no_such_file_or_directory) +
                  " [missing.bin]");
    // The cause given for a directory is left open; only the operation at the start and the path
    // at the end are fixed. rfind with position 0 tests for a prefix.
    std::string dir_error = error_of("_readbinfile", {str("sub")});
    EXPECT_EQ(dir_error.rfind("filesystem error: cannot get file size: ", 0), 0u) << dir_error;
    EXPECT_TRUE(dir_error.ends_with(" [sub]")) << dir_error;
}

TEST_F(FileSystem, UnreadableFiles) {
    put("secret", "data");
    fs::permissions("secret", fs::perms::none);
    if (std::ifstream("secret").is_open()) GTEST_SKIP() << "running with privileges that ignore permissions";
    // Lack of permission means the file cannot be opened, so `_readfile` gives "" just as for a
    // missing file, while the binary reader reports it.
    EXPECT_EQ(call("_readfile", {str("secret")})->text, "");
    // Its size is known, but no made-up content stands in for it.
    EXPECT_EQ(error_of("_readbinfile", {str("secret")}),
              "filesystem error: cannot open file for reading: " + cause(std::errc::permission_denied) + " [secret]");
}

// Content of another type is not converted and is no error. An existing file is emptied and a
// missing one is created empty.
TEST_F(FileSystem, WriteBinFileOfNonBytesLeavesAnEmptyFile) {
    for (ValueRef content : {str("abc"), make_integer(7), make_list({make_integer(1)})}) {
        put("out.bin", "old");
        EXPECT_EQ(call("_writebinfile", {str("out.bin"), content})->type, Type::Unspecified);
        ASSERT_TRUE(fs::exists("out.bin"));
        EXPECT_EQ(fs::file_size("out.bin"), 0u);
    }
    call("_writebinfile", {str("new.bin"), str("abc")});
    EXPECT_TRUE(fs::exists("new.bin"));
    EXPECT_EQ(fs::file_size("new.bin"), 0u);
}

// Only the last part of the path is created, so "a/b" fails without "a" and does not make it
// either. An existing directory is accepted with its content untouched, but a regular file of that
// name is an error.
TEST_F(FileSystem, MkdirCreatesOneDirectory) {
    EXPECT_EQ(call("_mkdir", {str("d")})->type, Type::Unspecified);
    EXPECT_TRUE(fs::is_directory("d"));
    put("d/keep", "k");
    call("_mkdir", {str("d")});  // already there: nothing happens
    EXPECT_EQ(contents("d/keep"), "k");
    EXPECT_EQ(error_of("_mkdir", {str("a/b")}),
              "filesystem error: cannot create directory: " + cause(std::errc::no_such_file_or_directory) + " [a/b]");
    EXPECT_FALSE(fs::exists("a"));
    put("taken", "");
    EXPECT_EQ(error_of("_mkdir", {str("taken")}),
              "filesystem error: cannot create directory: " + cause(std::errc::file_exists) + " [taken]");
}

TEST_F(FileSystem, RmRemovesFilesAndWholeTrees) {
    put("file", "x");
    fs::create_directories("tree/a/b");
    put("tree/f1", "1");
    put("tree/a/f2", "2");
    put("tree/a/b/f3", "3");
    EXPECT_EQ(call("_rm", {str("file")})->type, Type::Unspecified);
    EXPECT_FALSE(fs::exists("file"));
    call("_rm", {str("tree")});
    EXPECT_FALSE(fs::exists("tree"));
    // Removing what is not there succeeds, even when the parent folder is missing too.
    EXPECT_EQ(error_of("_rm", {str("missing")}), "(no error)");
    EXPECT_EQ(error_of("_rm", {str("missing/deeper")}), "(no error)");
    EXPECT_TRUE(fs::is_empty("."));
}

TEST_F(FileSystem, RmOfALinkKeepsItsTarget) {
    fs::create_directory("target");
    put("target/f", "x");
    fs::create_directory_symlink("target", "link");
    fs::create_symlink("nowhere", "dangling");
    call("_rm", {str("link")});
    call("_rm", {str("dangling")});
    // symlink_status looks at the link itself. A plain exists("dangling") follows the link and
    // would be false even if the link were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status("link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("dangling")));
    EXPECT_EQ(contents("target/f"), "x");
}

TEST_F(FileSystem, RmReportsTheFinalRemoval) {
    // The current directory's content could go, but "." itself cannot.
    put("f", "");
    EXPECT_EQ(error_of("_rm", {str(".")}),
              "filesystem error: cannot remove: " + cause(std::errc::invalid_argument) + " [.]");
}

// A failure below the given path is worded "cannot remove all", unlike the "cannot remove" of the
// final step, and it names the path passed in, not the entry that resisted.
TEST_F(FileSystem, RmReportsRemovalsInsideTheTree) {
    fs::create_directory("locked");
    put("locked/f", "x");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream probe("locked/probe");
    if (probe.is_open()) GTEST_SKIP() << "running with privileges that ignore permissions";
    EXPECT_EQ(error_of("_rm", {str("locked")}),
              "filesystem error: cannot remove all: " + cause(std::errc::permission_denied) + " [locked]");
    EXPECT_TRUE(fs::exists("locked/f"));
}

// Entries come without their folder, however the path is spelled. Hidden names are included, and
// the listing does not descend: "deep" appears only when "d/c" itself is listed.
TEST_F(FileSystem, ListdirGivesEntryNamesOnly) {
    fs::create_directories("d/c/deep");
    put("d/a", "");
    put("d/b", "");
    put("d/.hidden", "");
    for (std::string path : {"d", "d/", "./d"}) {
        ValueRef list = call("_listdir", {str(path)});
        EXPECT_EQ(list->type, Type::List);
        EXPECT_EQ(sorted_names(*list), (std::vector<std::string>{".hidden", "a", "b", "c"})) << path;
    }
    EXPECT_EQ(sorted_names(*call("_listdir", {str("d/c")})), std::vector<std::string>{"deep"});
    EXPECT_TRUE(call("_listdir", {str("d/c/deep")})->items.empty());
}

TEST_F(FileSystem, ListdirNeedsADirectory) {
    put("file", "");
    EXPECT_EQ(error_of("_listdir", {str("missing")}),
              "filesystem error: directory iterator cannot open directory: " +
                  cause(std::errc::no_such_file_or_directory) + " [missing]");
    EXPECT_EQ(error_of("_listdir", {str("file")}),
              "filesystem error: directory iterator cannot open directory: " + cause(std::errc::not_a_directory) +
                  " [file]");
}

// Links are followed, so "dirlink" counts as a directory and "dangling" as missing. A path that
// runs through a regular file, such as "file/x", is a plain 0 and not an error.
TEST_F(FileSystem, ExistsAndIsdir) {
    put("file", "");
    fs::create_directory("dir");
    fs::create_directory_symlink("dir", "dirlink");
    fs::create_symlink("nowhere", "dangling");
    struct Case {
        std::string path;
        std::int64_t exists, isdir;
    };
    const Case cases[] = {
        {"file", 1, 0},    {"dir", 1, 1},     {"dir/", 1, 1},      {".", 1, 1},  {"dirlink", 1, 1},
        {"missing", 0, 0}, {"file/x", 0, 0},  {"dangling", 0, 0},  {"", 0, 0},
    };
    for (const Case& c : cases) {
        ValueRef e = call("_exists", {str(c.path)});
        ValueRef d = call("_isdir", {str(c.path)});
        EXPECT_EQ(e->type, Type::Integer);
        EXPECT_EQ(d->type, Type::Integer);
        EXPECT_EQ(e->integer, c.exists) << c.path;
        EXPECT_EQ(d->integer, c.isdir) << c.path;
    }
}

// A link that leads nowhere is answered with 0, but one that loops allows no answer, so both
// built-ins report an error.
TEST_F(FileSystem, StatusThatCannotBeDeterminedIsAnError) {
    fs::create_symlink("loop", "loop");
    for (const char* name : {"_exists", "_isdir"})
        EXPECT_EQ(error_of(name, {str("loop")}),
                  "filesystem error: status: " + cause(std::errc::too_many_symbolic_link_levels) + " [loop]")
            << name;
}

TEST_F(FileSystem, CdMovesWhereRelativePathsLead) {
    // Both folders hold a file named "x" with different text, so reading "x" tells which folder
    // relative paths lead to.
    fs::create_directory("lib");
    put("lib/x", "inside\n");
    put("x", "outside");
    EXPECT_EQ(call("_cd", {str("lib")})->type, Type::Unspecified);
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_ / "lib"));
    EXPECT_EQ(call("_readfile", {str("x")})->text, "inside");
    call("_writefile", {str("y"), str("new")});
    call("_mkdir", {str("sub")});
    EXPECT_EQ(sorted_names(*call("_listdir", {str(".")})), (std::vector<std::string>{"sub", "x", "y"}));
    call("_cd", {str("..")});
    EXPECT_EQ(call("_readfile", {str("x")})->text, "outside");
    // Looked up from the outer folder again, which shows that the file and the folder made after
    // `_cd` landed in "lib".
    EXPECT_EQ(contents("lib/y"), "new");
    EXPECT_EQ(call("_isdir", {str("lib/sub")})->integer, 1);
}

TEST_F(FileSystem, CdNeedsADirectory) {
    put("file", "");
    EXPECT_EQ(error_of("_cd", {str("missing")}),
              "filesystem error: cannot set current path: " + cause(std::errc::no_such_file_or_directory) +
                  " [missing]");
    EXPECT_EQ(error_of("_cd", {str("file")}),
              "filesystem error: cannot set current path: " + cause(std::errc::not_a_directory) + " [file]");
    // A failed change leaves the current directory where it was.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(dir_));
}

}  // namespace
