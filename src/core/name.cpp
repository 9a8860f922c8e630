// Interned names and their order-keeping labels.
#include "core/name.h"

#include <map>
#include <memory>

namespace {

std::map<std::string, std::unique_ptr<NameRecord>, std::less<>>& names() {
    static std::map<std::string, std::unique_ptr<NameRecord>, std::less<>> all;
    return all;
}

void relabel() {
    auto& all = names();
    std::uint64_t step = UINT64_MAX / (all.size() + 1);
    std::uint64_t label = 0;
    for (auto& entry : all) entry.second->label = (label += step);
}

}  // namespace

Name Name::lookup(std::string_view text) {
    auto& all = names();
    auto it = all.find(text);
    return it == all.end() ? Name() : Name(it->second.get());
}

Name Name::intern(std::string_view text) {
    auto& all = names();
    auto it = all.lower_bound(text);
    if (it != all.end() && it->first == text) return Name(it->second.get());
    it = all.emplace_hint(it, std::string(text), std::make_unique<NameRecord>());
    it->second->text = it->first;
    std::uint64_t low = it == all.begin() ? 0 : std::prev(it)->second->label;
    auto next = std::next(it);
    std::uint64_t high = next == all.end() ? UINT64_MAX : next->second->label;
    if (high - low >= 2)
        it->second->label = low + (high - low) / 2;
    else
        relabel();
    return Name(it->second.get());
}
