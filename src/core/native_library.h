// Native forms of standard-library functions. A function whose body is,
// byte for byte, the body of one of lib/'s functions that have a form (in
// native_strings.cpp and native_lists.cpp) is run by C++ code that gives
// the same result, when its arguments are of the kinds that code handles
// and the built-ins the body calls are the real ones. Any other call runs
// the body as written, so behaviour never depends on whether the native
// form ran: only the time and memory it takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

struct LibraryText {
    std::string_view module;  // "strings" for lib/strings.ORVA
    std::string_view text;    // the file as it was when the interpreter was built
};
extern const LibraryText kLibraryTexts[];
extern const std::size_t kLibraryTextCount;

// What the native code of one function needs from a call: the view its body
// would run in (the call scope with the built-ins entered). It gives the
// result, or null to leave the call to the body.
using NativeFn = ValueRef (*)(const View& scope);

struct NativeForm {
    std::string_view module, name;
    // Length and FNV-1a hash of the body text the native code was written
    // against. A body changed in lib/ no longer matches them, and its native
    // form is dropped until its code is checked against the new text.
    std::size_t size;
    std::uint64_t fingerprint;
    NativeFn run;
    // Built-ins the body calls: each must still be the built-in itself.
    std::vector<std::string_view> builtins;
    // Their names and entry points, found on the first call.
    mutable std::vector<std::pair<Name, BuiltinFn>> checks = {};
    std::string body = {};  // the body from the embedded module, once found and checked
    bool found = false, looked_for = false;
};

// No body with a native form is shorter than this: a call of a shorter
// function looks no further.
inline constexpr std::size_t kShortestNativeBody = 200;

// The native form for a function body's text (between its braces), if it is
// exactly one of those bodies; else null. Cheap for every other text.
const NativeForm* native_form_for(std::string_view body);

// Runs the native form for a call that would run its body in `scope`; null
// when the body must run instead.
ValueRef run_native_form(const NativeForm& form, const View& scope);

// The forms whose body was found in the embedded modules with the expected
// fingerprint, and the fingerprint of a text (for tests and for updating a
// form after its function changed).
std::vector<std::string> ready_native_forms();
std::uint64_t body_fingerprint(std::string_view body);
// The body of `name = {...}` in an embedded module, as the tokenizer cuts it.
std::string library_body(std::string_view module, std::string_view name);
// Calls run natively so far (tests check that a form is taken).
extern std::size_t g_native_calls;

// ---- For the native code ----------------------------------------------------
// The argument a body reads as "arg0", "arg1" or "arg2" (i is 0 to 2),
// found as the body would find it.
const Value* native_argument(const View& scope, int i);
// What `$str$(argI)` gives in the body, for an argument that is a string or
// a number: the string's own text, or the number's text made in `scratch`.
// False for anything else (the body then runs).
bool native_text_argument(const View& scope, int i, std::string_view& out, std::string& scratch);
// Whether a list's element is a plain number or string (no stale field, not
// a method, nothing in a side record), and its text or number.
inline bool plain_scalar(const Value& v) {
    return (v.type == Type::String || v.type == Type::Integer || v.type == Type::Float) && !v.dirty && !v.is_method &&
           !v.extra;
}

// The forms of each module, defined beside their code, in the order of
// the module's text.
std::vector<NativeForm> string_forms();
std::vector<NativeForm> list_forms();
