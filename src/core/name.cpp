// Interned names and their order-keeping labels.
#include "core/name.h"

#include <map>
#include <memory>
#include <unordered_map>

namespace {

std::map<std::string, std::unique_ptr<NameRecord>, std::less<>>& names() {
    static std::map<std::string, std::unique_ptr<NameRecord>, std::less<>> all;
    return all;
}

// The same records by hash, for the look-ups that need no order. Keys view
// the ordered map's own strings, which never move.
std::unordered_map<std::string_view, const NameRecord*>& by_text() {
    static std::unordered_map<std::string_view, const NameRecord*> index;
    return index;
}

// Spreads the labels evenly in map order, so names keep their relative order. With three names the
// step is UINT64_MAX / 4, which leaves room below the first and above the last too.
void relabel() {
    auto& all = names();
    std::uint64_t step = UINT64_MAX / (all.size() + 1);
    std::uint64_t label = 0;
    for (auto& entry : all) entry.second->label = (label += step);
}

}  // namespace

Name Name::lookup(std::string_view text) {
    auto& index = by_text();
    auto it = index.find(text);
    return it == index.end() ? Name() : Name(it->second);
}

Name Name::intern(std::string_view text) {
    if (Name known = lookup(text)) return known;
    auto& all = names();
    auto it = all.lower_bound(text);
    it = all.emplace_hint(it, std::string(text), std::make_unique<NameRecord>());
    it->second->text = it->first;
    it->second->like_name = ::starts_like_name(text);
    // The key has to view the map's own copy, since the caller's text may be gone after this call.
    by_text().emplace(std::string_view(it->first), it->second.get());
    std::uint64_t low = it == all.begin() ? 0 : std::prev(it)->second->label;
    auto next = std::next(it);
    std::uint64_t high = next == all.end() ? UINT64_MAX : next->second->label;
    // A gap of 2 or more has a free label inside: 10 and 12 give 11. Between 10 and 11 there is
    // none, and relabel() then labels the new record too, as it is already in the map.
    if (high - low >= 2)
        it->second->label = low + (high - low) / 2;
    else
        relabel();
    return Name(it->second.get());
}
