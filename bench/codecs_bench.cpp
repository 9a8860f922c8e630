// Times the in-process codecs on files. Not part of the test suite.
//
//   orva_codecs_bench lz77 FILE...   compress and expand each file
//   orva_codecs_bench base64 FILE    encode and decode the file
//
// Prints "<file> <step> <MB/s> [<size ratio>]" per measurement. Throughput is
// bytes of the original (unencoded) data per second of this process's CPU
// time, best of five runs: CPU time, because other work on a shared machine
// shows in wall time.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "builtins/base64.h"
#include "builtins/lz77.h"
#include "core/error.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class F>
double best_cpu_seconds(F&& f) {
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        const std::clock_t t0 = std::clock();
        f();
        const double dt = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
        if (dt < best) best = dt;
    }
    return best;
}

void report(const char* file, const char* step, std::size_t bytes, double seconds) {
    std::printf("%s %s %.1f\n", file, step, static_cast<double>(bytes) / 1e6 / seconds);
}

int bench_lz77(int argc, char** argv) {
    for (int a = 2; a < argc; ++a) {
        const std::string data = read_file(argv[a]);
        std::string stream, back;
        const double tc = best_cpu_seconds([&] { stream = write_tokens(lz77_compress(data)); });
        const double td = best_cpu_seconds([&] { back = expand(read_tokens(stream)); });
        if (back != data) {
            std::fprintf(stderr, "round trip failed for %s\n", argv[a]);
            return 1;
        }
        report(argv[a], "compress", data.size(), tc);
        report(argv[a], "decompress", data.size(), td);
        std::printf("%s ratio %.3f\n", argv[a], static_cast<double>(stream.size()) / static_cast<double>(data.size()));
    }
    return 0;
}

// Whole-buffer calls, and the same data in blocks of 768 KiB (1 MiB of
// base64), where the allocator hands back the same warm output buffer each
// time as it would to a streaming caller. The gap between the two is the cost
// of fresh pages for one 67 MB result.
int bench_base64(const char* path) {
    const std::string data = read_file(path);
    std::string text, back;
    const double te = best_cpu_seconds([&] { text = base64_encode(data); });
    const double td = best_cpu_seconds([&] { back = base64_decode(text); });
    if (back != data) {
        std::fprintf(stderr, "round trip failed for %s\n", path);
        return 1;
    }
    constexpr std::size_t kRaw = 3 << 18, kText = 4 << 18;
    std::string joined;
    for (std::size_t at = 0; at < data.size(); at += kRaw) joined += base64_encode(std::string_view(data).substr(at, kRaw));
    if (joined != text) {
        std::fprintf(stderr, "block encoding differs for %s\n", path);
        return 1;
    }
    std::size_t sink = 0;
    const double tbe = best_cpu_seconds([&] {
        for (std::size_t at = 0; at < data.size(); at += kRaw) sink += base64_encode(std::string_view(data).substr(at, kRaw)).size();
    });
    const double tbd = best_cpu_seconds([&] {
        for (std::size_t at = 0; at < text.size(); at += kText) sink += base64_decode(std::string_view(text).substr(at, kText)).size();
    });
    report(path, "encode", data.size(), te);
    report(path, "decode", data.size(), td);
    report(path, "encode-blocks", data.size(), tbe);
    report(path, "decode-blocks", data.size(), tbd);
    return sink == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    try {
        if (mode == "lz77") return bench_lz77(argc, argv);
        if (mode == "base64" && argc == 3) return bench_base64(argv[2]);
    } catch (const OrvaError& e) {
        std::fprintf(stderr, "%s", format_error(e).c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: %s lz77 FILE... | base64 FILE\n", argv[0]);
    return 2;
}
