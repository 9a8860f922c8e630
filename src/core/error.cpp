// Error reports: the traceback gathered on the way out, and its text.
#include "core/error.h"

namespace {

// A runaway recursion keeps its innermost and its outermost levels.
constexpr std::size_t kInnerLevels = 12, kOuterLevels = 8;

// The bootstrap's lines are the system's own, and around a typed line run
// only the shell's: a report shows neither.
bool shown(const TraceLevel& level) {
    // A level without a known source counts as shown.
    return !level.source || level.source->name != kBootstrapSource;
}
bool typed(const TraceLevel& level) { return level.source && level.source->name == kTypedSource; }

std::string place(const TraceLevel& level) {
    std::string s;
    if (level.source) s = "line " + std::to_string(level.line) + " of " + level.source->name;
    if (!level.what.empty() && !(level.source && level.what == level.source->name))
        s += (s.empty() ? "in " : ", in ") + level.what;
    return s;
}

const char kRed[] = "\x1b[31m", kYellow[] = "\x1b[33m", kReset[] = "\x1b[0m";

}  // namespace

void record_line(OrvaError& e, const Source* source, std::uint32_t line, const std::string& statement) {
    // While a level is open its first recorded line stands. That is the innermost one, since the
    // error travels outward; enclosing lines of the same level are ignored until close_level.
    if (!e.levels.empty() && !e.levels.back().closed) return;
    TraceLevel& level = e.levels.emplace_back();
    level.source = source;
    level.line = line;
    level.statement = statement;
    if (e.levels.size() > kInnerLevels + kOuterLevels) {
        // Drops the oldest of the outer levels, never the one just added. With 25 levels the list
        // ends up holding 1 to 12 and 18 to 25, and `left_out` is 5. The erase invalidates
        // `level`, so it must come after the fields are filled.
        e.levels.erase(e.levels.begin() + kInnerLevels);
        ++e.left_out;
    }
}

void close_level(OrvaError& e, std::string what) {
    // A boundary passed without a newly recorded line must not rename the level inside it, which
    // already has its name.
    if (e.levels.empty() || e.levels.back().closed) return;
    e.levels.back().what = std::move(what);
    e.levels.back().closed = true;
}

std::string format_error(const OrvaError& e, bool colour) {
    std::string out = colour ? std::string("orva: ") + kRed + "error" + kReset + ": " : "orva: error: ";
    out += e.message;
    if (!e.detail.empty()) out += " (" + e.detail + ")";
    out += "\n";
    if (!e.hint.empty()) out += "  " + e.hint + "\n";
    bool first = true;
    for (std::size_t i = 0; i < e.levels.size(); ++i) {
        const TraceLevel& level = e.levels[i];
        if (!shown(level)) continue;
        // The failing statement is the first level shown, not simply index 0, because hidden
        // levels may come before it.
        if (first) {
            out += "  in statement: ";
            out += colour ? kYellow + level.statement + kReset : level.statement;
            out += "\n";
            std::string where = place(level);
            if (!where.empty()) out += "  at " + where + "\n";
            first = false;
        } else {
            out += "  called from " + place(level) + ": " + level.statement + "\n";
        }
        // Levels are always dropped right behind the inner ones, so the gap lies after the twelfth
        // stored level.
        if (i + 1 == kInnerLevels && e.left_out > 0)
            out += "  ... " + std::to_string(e.left_out) + " more levels ...\n";
        if (typed(level)) break;
    }
    return out;
}

void locate_parse_error(ParseError& e, const Origin& origin) {
    // The first known place stays: a later call with another origin does not overwrite it.
    if (!e.where.empty() || !origin.known()) return;
    e.where = "line " + std::to_string(origin.first_line + e.line) + " of " + origin.source->name;
}

std::string format_parse_error(const ParseError& e) {
    std::string marker = "marker";
    switch (e.marker) {
        case '{': marker = "brace \"{\""; break;
        case '(': marker = "parenthesis \"(\""; break;
        case '"': marker = "double quote '\"'"; break;
        case '\'': marker = "apostrophe \"'\""; break;
    }
    std::string out = "orva: unbalanced text: the " + marker;
    // The marker's exact place is preferred; the statement that read the text stands in only when
    // that place is unknown, and with neither the report just names the marker.
    if (!e.where.empty())
        out += " opened at " + e.where;
    else if (!e.during.empty())
        out += " opened in the text read at " + e.during;
    out += " is never closed";
    if (e.marker == '\'') out += " (an apostrophe opens a string, also in a word like it's)";
    return out + "\n";
}

void fail(std::string message, std::string detail) {
    throw OrvaError(std::move(message), std::move(detail));
}
