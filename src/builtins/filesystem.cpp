// _readfile, _writefile, _readbinfile, _writebinfile, _mkdir, _rm, _listdir,
// _exists, _cd, _isdir: one self-contained file-system operation each.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include "builtins/builtin.h"
#include "builtins/file_io.h"
#include "builtins/registry.h"

namespace fs = std::filesystem;

namespace {

// Script paths are UTF-8 whatever the platform's native encoding.
fs::path path_of(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string name_of(const fs::path& p) {
    std::u8string name = p.filename().u8string();
    return std::string(name.begin(), name.end());
}

// The path argument. One holding a NUL byte would reach the system cut short
// there, naming another file: it is refused before anything is touched, with
// the built-in's first `operation`.
std::string path_arg(VarTable& args, std::string_view builtin, std::string_view operation) {
    std::string path = to_text(builtin_arg(args, "arg0", builtin));
    if (path.find('\0') != std::string::npos) fs_fail(operation, EINVAL, path);
    return path;
}

ValueRef read_file(VarTable& args) {
    std::string path = path_arg(args, "_readfile", "cannot open file for reading");
    std::string text;
    // A file that cannot be opened reads as "": scripts test for it that way.
    if (!read_whole_file(path, text)) return make_string("");
    // Its lines joined by line ends: the last line's own line end goes.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return make_string(std::move(text));
}

ValueRef write_file(VarTable& args) {
    std::string path = path_arg(args, "_writefile", "cannot open file for writing");
    std::string content = to_text(builtin_arg(args, "arg1", "_writefile"));
    replace_file(path, content.data(), content.size());
    return unspecified();
}

ValueRef read_bin_file(VarTable& args) {
    std::string path = path_arg(args, "_readbinfile", "cannot get file size");
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path_of(path), ec);
    if (ec) fs_fail("cannot get file size", ec, path);
    if (size == 0) return make_bytes({});
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fs_fail("cannot open file for reading", errno, path);
    std::vector<std::uint8_t> bytes;
    int err = 0;
    long long n = 0;
    try {
        bytes.resize(static_cast<std::size_t>(size));
        n = read_fully(fd, reinterpret_cast<char*>(bytes.data()), bytes.size());
        if (n < 0) err = errno;
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    } catch (const std::length_error&) {  // larger than memory could ever hold
        err = ENOMEM;
    }
    ::close(fd);
    if (err != 0) {
        bytes = {};
        fs_fail("cannot read file", err, path);
    }
    // The file shrank since its size was taken: what is missing is unknown.
    if (static_cast<std::uintmax_t>(n) < size) fs_fail("cannot read file", "unexpected end of file", path);
    return make_bytes(std::move(bytes));
}

ValueRef write_bin_file(VarTable& args) {
    std::string path = path_arg(args, "_writebinfile", "cannot open file for writing");
    std::vector<std::uint8_t> bytes = to_bytes(builtin_arg(args, "arg1", "_writebinfile"));
    replace_file(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return unspecified();
}

ValueRef make_dir(VarTable& args) {
    std::string path = path_arg(args, "_mkdir", "cannot create directory");
    std::error_code ec;
    fs::create_directory(path_of(path), ec);  // an existing directory is no error
    if (ec) fs_fail("cannot create directory", ec, path);
    return unspecified();
}

ValueRef remove_path(VarTable& args) {
    std::string path = path_arg(args, "_rm", "cannot remove");
    fs::path p = path_of(path);
    std::error_code ec;
    // Not following links: removing a link to a directory keeps the target.
    fs::file_status status = fs::symlink_status(p, ec);
    if (status.type() == fs::file_type::not_found) return unspecified();
    if (ec) fs_fail("cannot remove all", ec, path);
    if (status.type() == fs::file_type::directory) {
        // The content first, then the directory itself, so that each failure
        // names the stage it happened in.
        fs::directory_iterator it(p, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code entry_ec;
            fs::remove_all(it->path(), entry_ec);
            if (entry_ec) fs_fail("cannot remove all", entry_ec, path);
        }
        if (ec) fs_fail("cannot remove all", ec, path);
    }
    fs::remove(p, ec);
    if (ec) fs_fail("cannot remove", ec, path);
    return unspecified();
}

ValueRef list_dir(VarTable& args) {
    std::string path = path_arg(args, "_listdir", "directory iterator cannot open directory");
    std::error_code ec;
    ValueRef list = make_list();
    fs::directory_iterator it(path_of(path), ec), end;
    for (; !ec && it != end; it.increment(ec)) list->items.push_back(make_string(name_of(it->path())));
    if (ec) fs_fail("directory iterator cannot open directory", ec, path);
    return list;
}

// The status of the path, following links; nothing there is no error.
fs::file_type type_at(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path_of(path), ec);
    if (status.type() == fs::file_type::not_found) return fs::file_type::not_found;
    if (ec) fs_fail("status", ec, path);
    return status.type();
}

ValueRef path_exists(VarTable& args) {
    return make_integer(type_at(path_arg(args, "_exists", "status")) != fs::file_type::not_found ? 1 : 0);
}

ValueRef is_dir(VarTable& args) {
    return make_integer(type_at(path_arg(args, "_isdir", "status")) == fs::file_type::directory ? 1 : 0);
}

ValueRef change_dir(VarTable& args) {
    std::string path = path_arg(args, "_cd", "cannot set current path");
    std::error_code ec;
    fs::current_path(path_of(path), ec);
    if (ec) fs_fail("cannot set current path", ec, path);
    return unspecified();
}

}  // namespace

void register_filesystem(VarTable& registry) {
    register_builtin(registry, "_readfile", read_file);
    register_builtin(registry, "_writefile", write_file);
    register_builtin(registry, "_readbinfile", read_bin_file);
    register_builtin(registry, "_writebinfile", write_bin_file);
    register_builtin(registry, "_mkdir", make_dir);
    register_builtin(registry, "_rm", remove_path);
    register_builtin(registry, "_listdir", list_dir);
    register_builtin(registry, "_exists", path_exists);
    register_builtin(registry, "_cd", change_dir);
    register_builtin(registry, "_isdir", is_dir);
}
