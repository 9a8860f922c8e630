// _readfile, _writefile, _readbinfile, _writebinfile, _mkdir, _rm, _listdir,
// _exists, _cd, _isdir: one self-contained file-system operation each.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace fs = std::filesystem;

namespace {

// Every refusal reads "filesystem error: <operation>: <OS cause> [<path>]".
[[noreturn]] void fs_fail(std::string_view operation, const std::error_code& ec, const std::string& path) {
    fail("filesystem error: " + std::string(operation) + ": " + ec.message() + " [" + path + "]");
}

// The errno of a failed stdio call; stdio may leave it unset, so a
// failure never reads as "Success".
std::error_code last_io_error() {
    int err = errno;
    return std::error_code(err != 0 ? err : EIO, std::generic_category());
}

// Script paths are UTF-8 whatever the platform's native encoding.
fs::path path_of(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string name_of(const fs::path& p) {
    std::u8string name = p.filename().u8string();
    return std::string(name.begin(), name.end());
}

std::string path_arg(VarTable& args, std::string_view builtin) { return to_text(builtin_arg(args, "arg0", builtin)); }

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

// Replaces the file's content. Any failure, including one only seen when the
// buffered rest is flushed on close, is an error naming the path.
void write_whole_file(const std::string& path, const void* data, std::size_t size, const char* mode) {
    errno = 0;
    FileCloser file{std::fopen(path_of(path).c_str(), mode)};
    if (!file.f) fs_fail("cannot open file for writing", last_io_error(), path);
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, file.f) != size) fs_fail("cannot write file", last_io_error(), path);
    errno = 0;
    std::FILE* f = file.f;
    file.f = nullptr;
    if (std::fclose(f) != 0) fs_fail("cannot write file", last_io_error(), path);
}

ValueRef read_file(VarTable& args) {
    std::ifstream in(path_of(path_arg(args, "_readfile")));
    // A file that cannot be opened reads as "": scripts test for it that way.
    std::string text, line;
    while (std::getline(in, line)) {
        text += line;
        text += '\n';
    }
    if (!text.empty()) text.pop_back();
    return make_string(std::move(text));
}

ValueRef write_file(VarTable& args) {
    std::string path = path_arg(args, "_writefile");
    std::string content = to_text(builtin_arg(args, "arg1", "_writefile"));
    write_whole_file(path, content.data(), content.size(), "w");
    return unspecified();
}

ValueRef read_bin_file(VarTable& args) {
    std::string path = path_arg(args, "_readbinfile");
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path_of(path), ec);
    if (ec) fs_fail("cannot get file size", ec, path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size == 0) return make_bytes(std::move(bytes));
    errno = 0;
    FileCloser file{std::fopen(path_of(path).c_str(), "rb")};
    if (!file.f) fs_fail("cannot open file for reading", last_io_error(), path);
    // fread takes a size_t count, so large files come in whole; a file that
    // shrank since its size was taken leaves the rest zero.
    std::size_t done = 0;
    while (done < bytes.size()) {
        errno = 0;
        std::size_t n = std::fread(bytes.data() + done, 1, bytes.size() - done, file.f);
        if (n == 0) {
            if (std::ferror(file.f)) fs_fail("cannot read file", last_io_error(), path);
            break;
        }
        done += n;
    }
    return make_bytes(std::move(bytes));
}

ValueRef write_bin_file(VarTable& args) {
    std::string path = path_arg(args, "_writebinfile");
    std::vector<std::uint8_t> bytes = to_bytes(builtin_arg(args, "arg1", "_writebinfile"));
    write_whole_file(path, bytes.data(), bytes.size(), "wb");
    return unspecified();
}

ValueRef make_dir(VarTable& args) {
    std::string path = path_arg(args, "_mkdir");
    std::error_code ec;
    fs::create_directory(path_of(path), ec);  // an existing directory is no error
    if (ec) fs_fail("cannot create directory", ec, path);
    return unspecified();
}

ValueRef remove_path(VarTable& args) {
    std::string path = path_arg(args, "_rm");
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
    std::string path = path_arg(args, "_listdir");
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
    return make_integer(type_at(path_arg(args, "_exists")) != fs::file_type::not_found ? 1 : 0);
}

ValueRef is_dir(VarTable& args) {
    return make_integer(type_at(path_arg(args, "_isdir")) == fs::file_type::directory ? 1 : 0);
}

ValueRef change_dir(VarTable& args) {
    std::string path = path_arg(args, "_cd");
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
