// Whole-file reads and safe whole-file writes, on the system's own file calls.
#include "builtins/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "core/error.h"
#include "core/io.h"

namespace {

constexpr std::string_view kOpenForWriting = "cannot open file for writing";
constexpr std::string_view kWrite = "cannot write file";
constexpr std::string_view kRead = "cannot read file";

// Closed on the way out, whichever way that is.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// A file a write made: removed on the way out unless the write finished.
struct Unfinished {
    std::string path;
    bool finished = false;
    ~Unfinished() {
        if (!path.empty() && !finished) ::unlink(path.c_str());
    }
};

// Opening failures that mean nothing is there to read, as opposed to the
// system failing to open what is there.
bool nothing_to_read(int err) {
    switch (err) {
        case ENOENT: case ENOTDIR: case EISDIR: case ELOOP: case ENAMETOOLONG:  // nothing there
        case EACCES: case EPERM:                                               // not for this process
        case ENXIO:                                                            // a socket
            return true;
        default:
            return false;
    }
}

std::string dir_part(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a write to `where` lands in: where its chain of symbolic links
// ends. That may be a file yet to be made, as behind a dangling link. Errors
// name `path`.
std::string link_target(const std::string& where, const std::string& path) {
    constexpr int kMaxLinks = 40;  // the system's own bound
    std::string at = where;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        if (links == kMaxLinks) fs_fail(kOpenForWriting, ELOOP, path);
        std::string link(static_cast<std::size_t>(st.st_size) + PATH_MAX, '\0');
        ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) fs_fail(kOpenForWriting, errno, path);
        link.resize(static_cast<std::size_t>(n));
        at = !link.empty() && link[0] == '/' ? link : dir_part(at) + link;
    }
}

// A name for the temporary file that nothing else is likely to have taken.
std::string temp_suffix() {
    static std::uint64_t counter = 0;
    std::uint64_t x = ++counter + (static_cast<std::uint64_t>(::getpid()) << 40) +
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // splitmix64's finaliser: neighbouring counts give unrelated names.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    std::string s;
    for (int i = 0; i < 8; ++i, x /= 36) s += "0123456789abcdefghijklmnopqrstuvwxyz"[x % 36];
    return s;
}

// Made with the usual mode for a new file (umask and default ACLs apply).
int create_temp_beside(const std::string& target, std::string& temp_path) {
    // Short enough to stay a valid name beside a target of the longest one.
    constexpr std::size_t kStem = 200;
    const std::string dir = dir_part(target);
    const std::string stem = target.substr(dir.size(), kStem);
    for (int attempt = 0;; ++attempt) {
        temp_path = dir + "." + stem + ".tmp-" + temp_suffix();
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
    }
}

void write_in_place(const std::string& where, const std::string& path, const char* data, std::size_t size) {
    FileHandle file{::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) fs_fail(kOpenForWriting, errno, path);
    if (int err = write_all(file.fd, data, size)) fs_fail(kWrite, err, path);
    if (::close(file.release()) != 0) fs_fail(kWrite, errno, path);
}

// Writes the file at `where`; errors name `path`, the name the script gave.
void replace_file_at(const std::string& where, const std::string& path, const char* data, std::size_t size) {
    Unfinished made;
    struct stat old {};
    std::string target;  // set when an existing file is replaced
    // Nothing there yet: no old content to keep. The file is made where it
    // belongs and removed again should its write fail. That costs no more
    // than a plain write, where a file beside it and a rename would cost a
    // script that writes many new files a good part of its time.
    FileHandle file{::open(where.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (file.fd >= 0) {
        made.path = where;
    } else if (errno != EEXIST) {
        fs_fail(kOpenForWriting, errno, path);
    } else if (::stat(where.c_str(), &old) != 0) {
        // A link that leads where nothing is yet: the file is made there.
        int err = errno;
        std::string behind = link_target(where, path);
        if (behind == where) fs_fail(kOpenForWriting, err, path);
        return replace_file_at(behind, path, data, size);
    } else if (S_ISDIR(old.st_mode)) {
        fs_fail(kOpenForWriting, EISDIR, path);
    } else if (!S_ISREG(old.st_mode)) {
        // A device or a pipe has no content to keep.
        write_in_place(where, path, data, size);
        return;
    } else {
        target = link_target(where, path);
        file.fd = create_temp_beside(target, made.path);
        if (file.fd < 0) {
            int err = errno;
            made.path.clear();  // nothing made, nothing to remove
            fs_fail(kOpenForWriting, err, path);
        }
        // Only root may give the file to another user; refused, it stays
        // the writer's.
        [[maybe_unused]] int owner_kept = ::fchown(file.fd, old.st_uid, old.st_gid);
        if (::fchmod(file.fd, old.st_mode & 07777) != 0) fs_fail(kWrite, errno, path);
    }
    if (int err = write_all(file.fd, data, size)) fs_fail(kWrite, err, path);
    // On disk before the rename, or a crash could leave an empty file where
    // the old content was. An empty file has nothing to lose.
    const bool replacing = !target.empty();
    if (replacing && old.st_size > 0 && ::fsync(file.fd) != 0) fs_fail(kWrite, errno, path);
    if (::close(file.release()) != 0) fs_fail(kWrite, errno, path);
    if (replacing && ::rename(made.path.c_str(), target.c_str()) != 0) fs_fail(kWrite, errno, path);
    made.finished = true;
}

}  // namespace

void fs_fail(std::string_view operation, std::string_view cause, const std::string& path) {
    std::string shown;
    for (char c : path) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    fail("filesystem error: " + std::string(operation) + ": " + std::string(cause) + " [" + shown + "]");
}

void fs_fail(std::string_view operation, const std::error_code& ec, const std::string& path) {
    fs_fail(operation, ec.message(), path);
}

void fs_fail(std::string_view operation, int err, const std::string& path) {
    fs_fail(operation, std::error_code(err != 0 ? err : EIO, std::generic_category()), path);
}

long long read_fully(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

bool read_whole_file(const std::string& path, std::string& content) {
    FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (nothing_to_read(errno)) return false;
        fs_fail("cannot open file for reading", errno, path);
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0) fs_fail(kRead, errno, path);
    if (S_ISDIR(st.st_mode)) return false;
    // Room for the size the file has now and one byte more, so that its end
    // is seen without growing; a file that grows meanwhile is read whole.
    std::size_t done = 0;
    int err = 0;
    try {
        content.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16);
        for (;;) {
            long long n = read_fully(file.fd, content.data() + done, content.size() - done);
            if (n < 0) {
                err = errno;
                break;
            }
            done += static_cast<std::size_t>(n);
            if (done < content.size()) break;
            content.resize(content.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    } catch (const std::length_error&) {  // larger than memory could ever hold
        err = ENOMEM;
    }
    if (err != 0) {
        content = std::string();
        fs_fail(kRead, err, path);
    }
    content.resize(done);
    return true;
}

void replace_file(const std::string& path, const char* data, std::size_t size) {
    replace_file_at(path, path, data, size);
}
