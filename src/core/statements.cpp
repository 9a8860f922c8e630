// The list, module and class statements: list, add, index, where, remove,
// exec, also, class, delete.
#include <cerrno>
#include <fstream>

#include "builtins/file_io.h"

#include "core/call.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/executor.h"
#include "core/io.h"
#include "core/limits.h"
#include "core/session.h"

namespace {

[[noreturn]] [[gnu::noinline]] void out_of_range(std::int64_t n, std::size_t size, std::string_view what) {
    fail("index out of range", "position " + std::to_string(n) + " in " + std::string(what) + " of " +
                                   std::to_string(size) + (what == "a string" ? " characters" : " elements"));
}

inline std::size_t checked_position(std::int64_t n, std::size_t size, std::string_view what) {
    if (n < 0 || static_cast<std::uint64_t>(n) >= size) out_of_range(n, size, what);
    return static_cast<std::size_t>(n);
}

// A module's text as `also` reads it, with its loading lines on the console.
std::string read_module(const std::string& path) {
    Console& out = console();
    out.write("reading file...\n");
    out.flush();
    // A file that cannot be opened reads as no lines; a read that fails
    // part-way is an error, never a module cut short.
    std::string content;
    read_whole_file(path, content);
    std::string text;
    text.reserve(content.size() + 1);
    std::size_t i = 0;
    for (std::size_t at = 0; at < content.size(); ++i) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.write("line " + std::to_string(i) + "\r");
        text += line;
        text += '\n';
        at = end + 1;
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
    // The element is a copy of the value: a record of its own, or an
    // integer's or a short text's content held in place until something
    // refers to it.
    if (v->type == Type::Integer && !v->dirty && !v->is_method)
        holder->items.push_back(Item::number(v->integer));
    else if (v->type == Type::String && v->text.size() <= Item::kShortText && !v->dirty && !v->is_method && !v->extra)
        holder->items.push_back(Item::text(v->text));
    else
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
        run.bind_to(*w[2], element_ref(source->items, checked_position(n, source->items.size(), "a list")));
    } else {
        std::size_t i = checked_position(n, source->text.size(), "a string");
        run.bind_to(*w[2], make_character(source->text[i]));
    }
}

void statement_where(Run& run, const Words& w) {
    need_words(w, 3, "where", "where NAME EXPR DEST");
    ValueRef source = run.lookup_or_fail(*w[0], "where");
    ValueRef v = evaluate(*w[1], run.view(), true);
    std::int64_t found = -1;
    const Items items = source->items;  // the comparisons may run code
    for (std::size_t i = 0; i < items.size() && found < 0; ++i)
        with_element(items[i], [&](const Value& e) {
            if (equals(e, *v)) found = static_cast<std::int64_t>(i);
        });
    run.bind_to(*w[2], make_integer(found));
}

void statement_remove(Run& run, const Words& w) {
    need_words(w, 2, "remove", "remove NAME EXPR");
    ValueRef source = run.lookup_or_fail(*w[0], "remove");
    std::int64_t n = evaluate_integer(*w[1], run.view(), true);
    std::size_t i = checked_position(n, source->items.size(), "a list");
    // Unlinked only: names and lists that hold the element keep it.
    items_will_change(*source);
    source->items.erase(source->items.begin() + static_cast<std::ptrdiff_t>(i));
}

// Where exec's text comes from: the line typed at the prompt, a literal
// written in the running text (its lines are that text's lines), or text
// made at run time.
Origin exec_origin(const Token& operand, const std::string& code) {
    static const Origin typed(kTypedSource, 1), made(kExecSource, 1);
    if (last_input_line() && *last_input_line() == code) return typed;
    const std::string* literal = &operand.text;
    if (!literal->empty() && literal->front() == '(') {
        const Expr& e = expr_of(operand);
        literal = e.tokens.size() == 1 ? &e.tokens[0].text : nullptr;
    }
    if (literal && !literal->empty() && (literal->front() == '"' || literal->front() == '\'') &&
        literal->size() >= 2 && literal->substr(1, literal->size() - 2) == code)
        return operand.source ? Origin(operand.source, operand.line) : made;
    return made;
}

void statement_exec(Run& run, const Words& w) {
    need_words(w, 1, "exec", "exec EXPR");
    if (exec_takes_errors()) return exec_typed_line(run, *w[0]);
    exec_text(run, *w[0], to_text(*evaluate(*w[0], run.view(), true)));
}

void exec_text(Run& run, const Token& operand, const std::string& code) {
    const Origin origin = exec_origin(operand, code);
    try {
        std::shared_ptr<const Program> program = parse_cached(code, origin);
        execute(*program, &run.outer, &run.own);
    } catch (OrvaError& e) {
        close_level(e, origin.source->name == kTypedSource ? std::string() : std::string(kExecSource));
        throw;
    }
}

void statement_also(Run& run, const Words& w) {
    need_words(w, 1, "also", "also EXPR");
    std::string file = to_text(*evaluate(*w[0], run.view(), true)) + ".ORVA";
    // The name would be cut short at a NUL byte and name another file.
    if (file.find('\0') != std::string::npos) fs_fail("cannot read module", EINVAL, file);
    std::string path = path_exists("lib/" + file) ? "lib/" + file : file;
    std::string text = read_module(path);
    if (text.empty()) return;
    const Origin origin(path, 1);
    try {
        std::shared_ptr<const Program> program = parse_cached(text, origin);
        execute(*program, &run.outer, &run.own);
    } catch (OrvaError& e) {
        close_level(e, "");
        throw;
    }
}

void statement_class(Run& run, const Words& w) {
    need_words(w, 2, "class", "class NAME EXPR");
    ValueRef body_value = evaluate(*w[1], run.view(), false);
    const Origin written = written_at(*body_value);
    std::string source = to_text(*body_value);
    std::string body = source.size() >= 2 ? source.substr(1, source.size() - 2) : std::string();
    VarTable scratch, members;
    // The body sees the built-ins and its own names only.
    try {
        std::shared_ptr<const Program> program = parse_cached(body, written);
        FreshNesting own_count;
        execute(*program, &scratch, &members);
    } catch (OrvaError& e) {
        close_level(e, "class body of " + w[0]->text);
        throw;
    }
    ValueRef record = make_scaffold(std::move(members), make_string(std::move(source)));
    record->ext().written = written;
    run.bind(*w[0], std::move(record));
}

void statement_delete(Run& run, const Words& w) {
    need_words(w, 1, "delete", "delete NAME");
    ValueRef v = run.lookup_or_fail(*w[0], "delete");
    reset(*v);
}
