// Whole-file reads and safe whole-file writes for the file-system built-ins,
// and the error every refusal of the file system raises.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// "filesystem error: <operation>: <cause> [<path>]", a NUL byte in the path
// shown as \0.
[[noreturn]] void fs_fail(std::string_view operation, std::string_view cause, const std::string& path);
[[noreturn]] void fs_fail(std::string_view operation, const std::error_code& ec, const std::string& path);
// `err` an errno value.
[[noreturn]] void fs_fail(std::string_view operation, int err, const std::string& path);

// The whole content of the file, read into `content`. False when there is
// nothing to read at the path: it names nothing, a directory, or a file the
// process may not open. Any other failure (memory, an I/O error) is an error.
bool read_whole_file(const std::string& path, std::string& content);

// Reads up to `size` bytes into `data`, fewer only at the end of the file;
// the count read, or -1 with errno set.
long long read_fully(int fd, char* data, std::size_t size);

// Replaces the content of the file at `path`, or creates it. The new content
// of a file that exists is written to a file beside it, flushed to disk and
// renamed over it, so that a failure, or an end of the process or the machine
// part-way, leaves the old content whole. What users see of the file stays:
// its permission bits (and, where allowed, its owner), and a symbolic link
// keeps pointing where it did (the file it leads to is replaced). A new file
// gets the usual mode and is removed again if its write fails; anything that
// is not a regular file (a device, a pipe) is written in place. Failures
// raise "cannot open file for writing" or "cannot write file".
void replace_file(const std::string& path, const char* data, std::size_t size);
