// Times the in-process codecs on files. Not part of the test suite.
//
//   orva_codecs_bench lz77 FILE...   compress and expand each file
//   orva_codecs_bench base64 FILE    encode and decode the file, through the
//                                    built-ins and with the codec alone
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
#include "builtins/registry.h"
#include "core/call.h"
#include "core/error.h"
#include "core/value.h"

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

// The built-ins as a script calls them, on the whole data at once: the call
// line "$_base64encode$(data)" evaluated against a table where "data" is a
// variable, which includes the argument record the call makes, the result
// Value and its fresh (never touched) memory, and dropping that result again.
// Then the built-in function alone, handed a record of its own as argument.
// Then the codec on the same data in blocks of 768 KiB (1 MiB of base64),
// where the allocator hands back the same warm output buffer each time as it
// would to a streaming caller.
int bench_base64(const char* path) {
    register_builtins();
    const std::string data = read_file(path);
    const std::string text = base64_encode(data);
    VarTable globals;
    globals.enter_registry();
    globals.bind("data", make_string(data));
    globals.bind("text", make_string(text));
    const ValueRef encoded = evaluate_call("$_base64encode$(data)", View(globals));
    const ValueRef decoded = evaluate_call("$_base64decode$(text)", View(globals));
    if (encoded->type != Type::String || encoded->text != text || decoded->type != Type::String ||
        decoded->text != data || base64_decode(text) != data) {
        std::fprintf(stderr, "round trip failed for %s\n", path);
        return 1;
    }
    std::size_t sink = 0;
    const double te = best_cpu_seconds([&] { sink += evaluate_call("$_base64encode$(data)", View(globals))->text.size(); });
    const double td = best_cpu_seconds([&] { sink += evaluate_call("$_base64decode$(text)", View(globals))->text.size(); });

    const Value* encode_fn = registry_table().find("_base64encode");
    const Value* decode_fn = registry_table().find("_base64decode");
    const auto call_alone = [&](const Value* fn, const std::string& arg) {
        ValueRef record = make_string(arg);
        return best_cpu_seconds([&] {
            VarTable args;
            args.bind("arg0", record);
            sink += fn->cfunc()(args)->text.size();
        });
    };
    const double tfe = call_alone(encode_fn, data);
    const double tfd = call_alone(decode_fn, text);

    constexpr std::size_t kRaw = 3 << 18, kText = 4 << 18;
    std::string joined;
    for (std::size_t at = 0; at < data.size(); at += kRaw) joined += base64_encode(std::string_view(data).substr(at, kRaw));
    if (joined != text) {
        std::fprintf(stderr, "block encoding differs for %s\n", path);
        return 1;
    }
    const double tbe = best_cpu_seconds([&] {
        for (std::size_t at = 0; at < data.size(); at += kRaw) sink += base64_encode(std::string_view(data).substr(at, kRaw)).size();
    });
    const double tbd = best_cpu_seconds([&] {
        for (std::size_t at = 0; at < text.size(); at += kText) sink += base64_decode(std::string_view(text).substr(at, kText)).size();
    });
    report(path, "encode", data.size(), te);
    report(path, "decode", data.size(), td);
    report(path, "encode-builtin", data.size(), tfe);
    report(path, "decode-builtin", data.size(), tfd);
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
