// The list, module and class statements: list, add, index, where, remove,
// exec, also, class, delete.
#include <fstream>

#include "core/call.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/executor.h"
#include "core/io.h"
#include "core/limits.h"

namespace {

std::size_t checked_position(std::int64_t n, std::size_t size, std::string_view what) {
    if (n < 0 || static_cast<std::uint64_t>(n) >= size)
        fail("index out of range", "position " + std::to_string(n) + " in " + std::string(what) + " of " +
                                       std::to_string(size) + (what == "a string" ? " characters" : " elements"));
    return static_cast<std::size_t>(n);
}

// A module's text as `also` reads it, with its loading lines on the console.
std::string read_module(const std::string& path) {
    Console& out = console();
    out.write("reading file...\n");
    out.flush();
    std::string text;
    std::ifstream file(path);
    std::string line;
    for (std::size_t i = 0; file && std::getline(file, line); ++i) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.write("line " + std::to_string(i) + "\r");
        text += line;
        text += '\n';
    }
    out.write("\nOK.\n");
    out.flush();
    return text;
}

bool path_exists(const std::string& path) {
    std::ifstream probe(path);
    if (probe) return true;
    // A folder of that name counts as well.
    std::ifstream dir(path + "/.");
    return static_cast<bool>(dir);
}

}  // namespace

void statement_list(Run& run, const Words& w) {
    need_words(w, 1, "list", "list NAME");
    run.bind(*w[0], make_list());
}

void statement_add(Run& run, const Words& w) {
    need_words(w, 2, "add", "add NAME EXPR");
    ValueRef holder = run.lookup_or_fail(*w[0], "add");
    ValueRef hold;
    Value* v = evaluate_borrowed(*w[1], run.view(), true, hold);
    // The element is a record of its own, a copy of the value.
    holder->items.push_back(v == hold.get() && v->refs == 1 ? std::move(hold) : new_value(*v));
    // On a holder that is no list the items are a field its type doesn't
    // use, which the next line drops; a list's other fields are as they were.
    if (holder->type != Type::List) refresh_dirty(*holder);
}

void statement_index(Run& run, const Words& w) {
    need_words(w, 3, "index", "index NAME EXPR DEST");
    ValueRef source = run.lookup_or_fail(*w[0], "index");
    std::int64_t n = evaluate_integer(*w[1], run.view(), true);
    if (source->type == Type::List) {
        // DEST is bound to the element itself: assigning to it changes the list.
        run.bind(*w[2], source->items[checked_position(n, source->items.size(), "a list")]);
    } else {
        std::size_t i = checked_position(n, source->text.size(), "a string");
        run.bind(*w[2], make_string(std::string(1, source->text[i])));
    }
}

void statement_where(Run& run, const Words& w) {
    need_words(w, 3, "where", "where NAME EXPR DEST");
    ValueRef source = run.lookup_or_fail(*w[0], "where");
    ValueRef v = evaluate(*w[1], run.view(), true);
    std::int64_t found = -1;
    std::vector<ValueRef> items = source->items;  // the comparisons may run code
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (equals(*items[i], *v)) {
            found = static_cast<std::int64_t>(i);
            break;
        }
    }
    run.bind(*w[2], make_integer(found));
}

void statement_remove(Run& run, const Words& w) {
    need_words(w, 2, "remove", "remove NAME EXPR");
    ValueRef source = run.lookup_or_fail(*w[0], "remove");
    std::int64_t n = evaluate_integer(*w[1], run.view(), true);
    std::size_t i = checked_position(n, source->items.size(), "a list");
    // Unlinked only: names and lists that hold the element keep it.
    source->items.erase(source->items.begin() + static_cast<std::ptrdiff_t>(i));
}

void statement_exec(Run& run, const Words& w) {
    need_words(w, 1, "exec", "exec EXPR");
    std::string code = to_text(*evaluate(*w[0], run.view(), true));
    std::shared_ptr<const Program> program = parse_cached(code);
    static const Origin exec_origin{"exec text", 1};
    execute(*program, &run.outer, &run.own, &exec_origin);
}

void statement_also(Run& run, const Words& w) {
    need_words(w, 1, "also", "also EXPR");
    std::string file = to_text(*evaluate(*w[0], run.view(), true)) + ".ORVA";
    std::string path = path_exists("lib/" + file) ? "lib/" + file : file;
    std::string text = read_module(path);
    if (text.empty()) return;
    std::shared_ptr<const Program> program = parse_cached(text);
    Origin origin{path, 1};
    execute(*program, &run.outer, &run.own, &origin);
}

void statement_class(Run& run, const Words& w) {
    need_words(w, 2, "class", "class NAME EXPR");
    std::string source = to_text(*evaluate(*w[1], run.view(), false));
    std::string body = source.size() >= 2 ? source.substr(1, source.size() - 2) : std::string();
    std::shared_ptr<const Program> program = parse_cached(body);
    VarTable scratch, members;
    // The body sees the built-ins and its own names only.
    {
        FreshNesting own_count;
        execute(*program, &scratch, &members);
    }
    run.bind(*w[0], make_scaffold(std::move(members), make_string(std::move(source))));
}

void statement_delete(Run& run, const Words& w) {
    need_words(w, 1, "delete", "delete NAME");
    ValueRef v = run.lookup_or_fail(*w[0], "delete");
    reset(*v);
}
