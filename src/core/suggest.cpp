// Suggestions for error reports. Only ever runs on the way to a report.
#include "core/suggest.h"

#include <algorithm>
#include <vector>

namespace {

// Edits (insert, delete, replace, swap of neighbours) from a to b.
std::size_t distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string closest_name(std::string_view name, const View& view) {
    // A long name read as a number is no typo worth a guess.
    if (name.empty() || name.size() > 64) return {};
    const std::size_t limit = name.size() <= 2 ? 0 : name.size() <= 5 ? 1 : 2;
    std::string best;
    std::size_t best_distance = limit + 1;
    for (const VarTable* table : {view.first, view.second}) {
        for (const auto& entry : *table) {
            std::string_view candidate = entry.name.text();
            if (!entry.value || candidate == name) continue;
            if (candidate.size() > name.size() + limit || name.size() > candidate.size() + limit) continue;
            std::size_t d = distance(name, candidate);
            if (d < best_distance) {
                best_distance = d;
                best.assign(candidate);
            }
        }
    }
    return best;
}

std::string unbound_name_hint(std::string_view name, const View& view) {
    std::string hint = "\"";
    hint.append(name);
    hint += "\" is not a bound name";
    std::string close = closest_name(name, view);
    if (!close.empty()) hint += "; did you mean \"" + close + "\"?";
    return hint;
}
