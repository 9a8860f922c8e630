// Native forms of library functions: finding a body among them, and the
// checks a call passes before its native code runs.
#include "core/native_library.h"

#include <cstdint>
#include <cstring>

#include "builtins/registry.h"
#include "core/convert.h"
#include "core/limits.h"
#include "core/tokenizer.h"

std::size_t g_native_calls = 0;

namespace {

// Built once, on first use. native_form_for() hands out pointers into this vector, so it must not
// grow or shrink afterwards.
std::vector<NativeForm>& forms() {
    static std::vector<NativeForm> all = [] {
        std::vector<NativeForm> forms = string_forms();
        for (NativeForm& form : list_forms()) forms.push_back(std::move(form));
        return forms;
    }();
    return all;
}

}  // namespace

std::string library_body(std::string_view module, std::string_view name) {
    for (std::size_t m = 0; m < kLibraryTextCount; ++m) {
        if (kLibraryTexts[m].module != module) continue;
        const Program program = tokenize(kLibraryTexts[m].text);
        for (const TokenLine& line : program.lines) {
            const std::vector<Token>& t = line.tokens;
            // The size test comes first: it keeps front() and back() off an empty token and the
            // length below from wrapping around.
            if (t.size() == 3 && t[0].text == name && t[1].text == "=" && t[2].text.size() >= 2 &&
                t[2].text.front() == '{' && t[2].text.back() == '}')
                return t[2].text.substr(1, t[2].text.size() - 2);
        }
    }
    return {};
}

namespace {

// Tried once per form, whether it succeeds or not, because library_body() tokenizes the whole
// module text. A form that fails stays unfound for the rest of the run.
void look_for(NativeForm& form) {
    if (form.looked_for) return;
    form.looked_for = true;
    std::string body = library_body(form.module, form.name);
    if (body.size() == form.size && body_fingerprint(body) == form.fingerprint) {
        form.body = std::move(body);
        form.found = true;
    }
}

// A native form runs in far less stack than its body: near the limit the
// body runs instead, so that a call that would fail there still does.
bool stack_to_spare() {
    // With a budget of 8 MiB, for example, native code runs only while less than 7.75 MiB is in
    // use.
    constexpr std::size_t kMargin = 256u << 10;
    char* here = static_cast<char*>(__builtin_frame_address(0));
    if (!g_stack_base || g_stack_base <= here) return true;
    return static_cast<std::size_t>(g_stack_base - here) + kMargin < g_stack_budget;
}

}  // namespace

std::uint64_t body_fingerprint(std::string_view body) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : body) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The length test spares most texts any further work, and a module is tokenized only once a body
// of a matching length turns up. The final byte comparison decides, so an equal length or hash
// alone never selects a form.
const NativeForm* native_form_for(std::string_view body) {
    for (NativeForm& form : forms()) {
        if (body.size() != form.size) continue;
        look_for(form);
        if (form.found && std::memcmp(form.body.data(), body.data(), body.size()) == 0) return &form;
    }
    return nullptr;
}

std::vector<std::string> ready_native_forms() {
    std::vector<std::string> names;
    for (NativeForm& form : forms()) {
        look_for(form);
        if (form.found) names.emplace_back(form.name);
    }
    return names;
}

ValueRef run_native_form(const NativeForm& form, const View& scope) {
    // Filled on the first call and kept in the form, so later calls compare entry points without
    // interning the names again.
    if (form.checks.empty())
        for (std::string_view name : form.builtins) form.checks.emplace_back(Name::intern(name), builtin_entry(name));
    for (const auto& [name, entry] : form.checks) {
        const Value* v = scope.find(name);
        // A scope that binds one of these names to anything but the plain built-in would make the
        // body behave differently, so the body has to run.
        if (!v || v->type != Type::Cfunc || v->cfunc() != entry || v->is_method || !v->params().empty())
            return nullptr;
    }
    if (!stack_to_spare()) return nullptr;
    ValueRef result = form.run(scope);
    // The native code may still decline by returning null, for example for an argument it doesn't
    // handle. Such a call isn't counted.
    if (result) ++g_native_calls;
    return result;
}

const Value* native_argument(const View& scope, int i) {
    static const Name names[] = {Name::intern("arg0"), Name::intern("arg1"), Name::intern("arg2")};
    return scope.find(names[i]);
}

// `out` owns nothing: it views either the argument's own text or `scratch`, so both must outlive
// it and stay unchanged while it is in use.
bool native_text_argument(const View& scope, int i, std::string_view& out, std::string& scratch) {
    const Value* v = native_argument(scope, i);
    if (!v || !plain_scalar(*v)) return false;
    if (v->type == Type::String) {
        out = v->text;
    } else {
        scratch = to_text(*v);
        out = scratch;
    }
    return true;
}
