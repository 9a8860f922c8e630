// Source records, one per name, kept for the whole process.
#include "core/origin.h"

#include <memory>
#include <unordered_map>

const Source* source_named(std::string_view name) {
    static std::unordered_map<std::string, std::unique_ptr<Source>> sources;
    auto it = sources.find(std::string(name));
    if (it != sources.end()) return it->second.get();
    auto source = std::make_unique<Source>(Source{std::string(name)});
    const Source* s = source.get();
    sources.emplace(std::string(name), std::move(source));
    return s;
}
