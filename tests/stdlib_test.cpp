// The standard library in lib/ (strings, lists, math), run as users run it:
// programs in the language, started by the real interpreter in a folder that
// holds a copy of lib/. Checked: each function's results and edge cases, its
// errors, that a module binds only its public names, that no call changes a
// variable of its caller, and that the README's first command installs the
// modules next to a user's own files without overwriting them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "process.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProcessResult;

const std::string kBinary = ORVA_BINARY;
// Both the copy of lib/ that a program runs against and the text from which the expected loading
// lines are made come from this source tree, so an edit to a module changes both sides together
// and needs no new constant here.
const fs::path kSourceDir = ORVA_SOURCE_DIR;
// Expected output is compared byte for byte from its first character in most tests, so a change to
// what the interpreter prints at its start has to be repeated here.
const std::string kStart = "Starting ORVA 3\n";

std::string module_text(const std::string& module) { return e2e::read_file(kSourceDir / "lib" / (module + ".ORVA")); }

// Runs `program` as main.ORVA in a fresh folder holding a copy of lib/.
ProcessResult run_with_lib(const std::string& program) {
    e2e::TempDir dir;
    // Without the recursive option, fs::copy takes the files directly inside lib/ but does not
    // descend into subfolders. A module placed in a subfolder of lib/ would be absent from these
    // runs.
    fs::copy(kSourceDir / "lib", dir.path() / "lib");
    e2e::write_file(dir.path() / "main.ORVA", program);
    // No argument names the program. The interpreter gets main.ORVA and lib/ through its working
    // directory alone, which is why both were written there under these exact names.
    return e2e::run_process({kBinary}, dir.path(), "");
}

// What a run of `program` writes before its own output: the start line and
// the loading lines of main.ORVA and of the module it loads first.
std::string head(const std::string& program, const std::string& module) {
    // The order is that of loading: the main program first, then its module. `program` must be the
    // exact text given to run_with_lib, since the loading lines are computed from it. A program
    // that loads several modules needs its own prefix, as the test of the caller's variables
    // builds one.
    return kStart + e2e::loading_lines(program) + e2e::loading_lines(module_text(module));
}

// One call and what the table program prints for its result: the type name,
// a blank, and the result as the only element of a list (so that strings
// show their quotes and their ends).
struct Case {
    // Source text in the language, pasted unchanged to the right of "r = ". It may also be a plain
    // variable, as the lists table does with "calls".
    std::string call;
    // The whole expected line without its line end, for example "integer [3]" for $abs$(-3).
    std::string shown;
};

// Runs every case of a table in one program after `prelude` and checks the
// whole output.
void check_table(const std::string& module, const std::string& prelude, const std::vector<Case>& cases) {
    // The module is loaded before the prelude runs, because the prelude's functions may use the
    // module: bysum in the lists prelude calls $sum$.
    std::string program = "also \"" + module + "\"\n" + prelude;
    std::string expected;
    for (const Case& c : cases) {
        // The call is evaluated once and its result kept in r, so a call with side effects counts
        // once although its result is used twice. The list is started anew for each case, which
        // keeps it at one element. For $abs$(-3) the pieces are "integer", a blank and "[3]".
        program += "r = " + c.call + "\nlist show\nadd show r\n$print$((($typeof$(r) + \" \") + $str$(show)))\n";
        expected += c.shown + "\n";
    }
    // All cases share one run, so they see each other's effects in table order, and a case that
    // ends the run with an error takes the output of all later cases with it. Checking the error
    // text first puts the cause at the top of the failure report.
    ProcessResult r = run_with_lib(program);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // This has to be an ASSERT: it leaves the function when the output is shorter than the
    // expected prefix, where the next substr would start past the end and throw std::out_of_range.
    // The substr here starts at 0 and merely yields a shorter string.
    ASSERT_EQ(r.out.substr(0, head(program, module).size()), head(program, module));
    EXPECT_EQ(r.out.substr(head(program, module).size()), expected);
}

TEST(StdlibStrings, Results) {
    // The raw strings need the ~ delimiter because text such as "()" contains the two characters
    // that would end a plain raw string. The trim cases with control characters are ordinary
    // literals, so that real tabs and line ends reach the program. "aabaabaabaac" with "aabaac"
    // tests overlapping partial matches: the attempts at 0 and 3 fail on their last character and
    // the match is at 6. In "a--b---c--" the leftmost "--" wins, which leaves "-c".
    check_table("strings", "",
                {
                    // split: every separator counts, also at the ends
                    {R"~($split$("a,b,c" ","))~", R"~(list [["a", "b", "c"]])~"},
                    {R"~($split$(",a,,b," ","))~", R"~(list [["", "a", "", "b", ""]])~"},
                    {R"~($split$("" ","))~", R"~(list [[""]])~"},
                    {R"~($split$("ab" "abc"))~", R"~(list [["ab"]])~"},
                    {R"~($split$("abc" ""))~", R"~(list [["a", "b", "c"]])~"},
                    {R"~($split$("" ""))~", R"~(list [[]])~"},
                    {R"~($split$("a--b---c--" "--"))~", R"~(list [["a", "b", "-c", ""]])~"},
                    {R"~($split$("aaaa" "aa"))~", R"~(list [["", "", ""]])~"},
                    {R"~($split$("aabaabaabaac" "aabaac"))~", R"~(list [["aabaab", ""]])~"},
                    {R"~($split$(12345 3))~", R"~(list [["12", "45"]])~"},
                    // join: text forms, nothing before the first element
                    {R"~($join$($decodelist$('("a" 1 2.5 ("x"))') ", "))~", R"~(string ["a, 1, 2.5, ["x"]"])~"},
                    {R"~($join$($decodelist$("()") ","))~", R"~(string [""])~"},
                    {R"~($join$($decodelist$('("one")') "--"))~", R"~(string ["one"])~"},
                    {R"~($join$($split$(",a,,b," ",") ","))~", R"~(string [",a,,b,"])~"},
                    // find
                    {R"~($find$("hello world" "o"))~", "integer [4]"},
                    {R"~($find$("hello world" "o w"))~", "integer [4]"},
                    {R"~($find$("hello" "xyz"))~", "integer [-1]"},
                    {R"~($find$("hello" ""))~", "integer [0]"},
                    {R"~($find$("" "a"))~", "integer [-1]"},
                    {R"~($find$("ab" "abc"))~", "integer [-1]"},
                    {R"~($find$("aabaabaabaac" "aabaac"))~", "integer [6]"},
                    {R"~($find$("abcabc" "c"))~", "integer [2]"},
                    // replace: every occurrence, left to right, none overlapping
                    {R"~($replace$("a,b,,c" "," ";"))~", R"~(string ["a;b;;c"])~"},
                    {R"~($replace$("a--b---c--" "--" "+"))~", R"~(string ["a+b+-c+"])~"},
                    {R"~($replace$("aaaa" "aa" "b"))~", R"~(string ["bb"])~"},
                    {R"~($replace$("aaa" "a" ""))~", R"~(string [""])~"},
                    {R"~($replace$("abc" "" "-"))~", R"~(string ["-a-b-c-"])~"},
                    {R"~($replace$("" "x" "y"))~", R"~(string [""])~"},
                    {R"~($replace$("ab" "abc" "x"))~", R"~(string ["ab"])~"},
                    {R"~($replace$("xaabaacx" "aabaac" "-"))~", R"~(string ["x-x"])~"},
                    {R"~($replace$(1.5 "." ","))~", R"~(string ["1,5"])~"},
                    // substr: clamped at both ends
                    {R"~($substr$("hello" 1 3))~", R"~(string ["el"])~"},
                    {R"~($substr$("hello" -5 99))~", R"~(string ["hello"])~"},
                    {R"~($substr$("hello" 4 2))~", R"~(string [""])~"},
                    {R"~($substr$("hello" 3 3))~", R"~(string [""])~"},
                    {R"~($substr$("" 0 5))~", R"~(string [""])~"},
                    // upper, lower: ASCII letters only, other bytes kept
                    {R"~($upper$("Hello, World! 1"))~", R"~(string ["HELLO, WORLD! 1"])~"},
                    {R"~($upper$("äb"))~", R"~(string ["äB"])~"},
                    {R"~($lower$("ÄBC xY"))~", R"~(string ["Äbc xy"])~"},
                    {R"~($lower$(""))~", R"~(string [""])~"},
                    // trim: blanks, tabs, carriage returns, line ends
                    {"$trim$(\" \t a b \r\n \")", R"~(string ["a b"])~"},
                    {"$trim$(\" \t\r\n\")", R"~(string [""])~"},
                    {R"~($trim$(""))~", R"~(string [""])~"},
                    {R"~($trim$("x"))~", R"~(string ["x"])~"},
                    // startswith, endswith
                    {R"~($startswith$("hello" "he"))~", "integer [1]"},
                    {R"~($startswith$("hello" "hx"))~", "integer [0]"},
                    {R"~($startswith$("he" "hello"))~", "integer [0]"},
                    {R"~($startswith$("hello" ""))~", "integer [1]"},
                    {R"~($endswith$("hello" "llo"))~", "integer [1]"},
                    {R"~($endswith$("hello" "xlo"))~", "integer [0]"},
                    {R"~($endswith$("lo" "hello"))~", "integer [0]"},
                    {R"~($endswith$("" ""))~", "integer [1]"},
                });
}

// Functions the lists table hands to the library, and variables of the
// caller that they use and change. A call with a call among its arguments
// lets its callee see none of the caller's variables, so the lists for
// functions that need them are variables too.
const std::string kListsPrelude = R"~(double = { end (arg0 * 2) }
isodd = { end ((arg0 - ((arg0 / 2) * 2)) != 0) }
plus = { end (arg0 + arg1) }
desc = { end (arg0 > arg1) }
byfirst = {
    index arg0 0 a
    index arg1 0 b
    end (a < b)
}
bysum = { end ($sum$(arg0) < $sum$(arg1)) }
offset = 10
calls = 0
addoffset = {
    calls += 1
    end (arg0 + offset)
}
counted = $decodelist$("(1 2 3)")
sums = $decodelist$("((5) (1 1) (0 0 0) (2))")
)~";

TEST(StdlibLists, Results) {
    // Order matters in this table: "calls" must follow the map with addoffset, whose three
    // elements raise it from 0 to 3. Stability shows in sums, where (1 1) and (2) both add up to 2
    // and keep their order. As 1.0 is printed as 1, the stability of sort itself is made visible
    // by mapping typeof over the result. The fold from ">" to ">abc" fixes the argument order: the
    // accumulated value is arg0, the element arg1.
    check_table(
        "lists", kListsPrelude,
        {
            // sort: numbers by value before strings by bytes
            {R"~($sort$($decodelist$("()")))~", "list [[]]"},
            {R"~($sort$($decodelist$("(5)")))~", "list [[5]]"},
            {R"~($sort$($decodelist$('(3 "b" -1.5 "a" 2 "B" "" -7 0.25)')))~",
             R"~(list [[-7, -1.5, 0.25, 2, 3, "", "B", "a", "b"]])~"},
            {R"~($sort$($decodelist$('("abd" "ab" "abc" "a" "b" "" "abc")')))~",
             R"~(list [["", "a", "ab", "abc", "abc", "abd", "b"]])~"},
            // common prefixes longer than a machine word, and bytes above 127
            {R"~($sort$($decodelist$('("http://example.com/b" "http://example.com/a/x" "http://example.com/" "http://example.com/a" "é" "z")')))~",
             R"~(list [["http://example.com/", "http://example.com/a", "http://example.com/a/x", "http://example.com/b", "z", "é"]])~"},
            // equal keys keep their order: 1.0 and 1 are equal numbers
            {R"~($map$($sort$($decodelist$("(2 1.0 1 0.5 1 1.0)")) typeof))~",
             R"~(list [["float", "float", "integer", "integer", "float", "integer"]])~"},
            {R"~($sort$($decodelist$("(9 8 7 6 5 4 3 2 1 0 -1 -2 -3)")))~",
             "list [[-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9]]"},
            // sortwith
            {R"~($sortwith$($decodelist$("(3 1 2 1.0)") desc))~", "list [[3, 2, 1, 1]]"},
            {R"~($sortwith$($decodelist$('((1 "a") (0 "b") (1 "c") (0 "d"))') byfirst))~",
             R"~(list [[[0, "b"], [0, "d"], [1, "a"], [1, "c"]]])~"},
            {"$sortwith$(sums bysum)", "list [[[0, 0, 0], [1, 1], [2], [5]]]"},
            {R"~($sortwith$($decodelist$("()") desc))~", "list [[]]"},
            {R"~($sortwith$($decodelist$("(7)") desc))~", "list [[7]]"},
            // map, filter, fold: the caller's variables are the functions' too
            {R"~($map$($decodelist$("(1 2.5 -3)") double))~", "list [[2, 5, -6]]"},
            {"$map$(counted addoffset)", "list [[11, 12, 13]]"},
            {"calls", "integer [3]"},
            {R"~($map$($decodelist$("()") double))~", "list [[]]"},
            {R"~($filter$($decodelist$("(1 2 3 4 5)") isodd))~", "list [[1, 3, 5]]"},
            {R"~($filter$($decodelist$("(2 4)") isodd))~", "list [[]]"},
            {R"~($fold$($decodelist$("(1 2 3)") plus 10))~", "integer [16]"},
            {R"~($fold$($decodelist$('("a" "b" "c")') plus ">"))~", R"~(string [">abc"])~"},
            {R"~($fold$($decodelist$("()") plus "start"))~", R"~(string ["start"])~"},
            // sublist: clamped
            {R"~($sublist$($decodelist$("(1 2 3 4)") 1 3))~", "list [[2, 3]]"},
            {R"~($sublist$($decodelist$("(1 2 3 4)") -5 99))~", "list [[1, 2, 3, 4]]"},
            {R"~($sublist$($decodelist$("(1 2 3 4)") 3 1))~", "list [[]]"},
            {R"~($sublist$($decodelist$("()") 0 1))~", "list [[]]"},
            // has: the language's ==
            {R"~($has$($decodelist$('("x" "a" "b")') "a"))~", "integer [1]"},
            {R"~($has$($decodelist$("(1 2)") "1"))~", "integer [1]"},
            {R"~($has$($decodelist$("(1 2)") 1.0))~", "integer [1]"},
            {R"~($has$($decodelist$("(1 2)") 3))~", "integer [0]"},
            {R"~($has$($decodelist$("()") 1))~", "integer [0]"},
            // sum, concat
            {R"~($sum$($decodelist$("(1 2 3)")))~", "integer [6]"},
            {R"~($sum$($decodelist$("(1 2.5 -4)")))~", "float [-0.5]"},
            {R"~($sum$($decodelist$("()")))~", "integer [0]"},
            {R"~($concat$($decodelist$("(1)") $decodelist$('("a" (2))')))~", R"~(list [[1, "a", [2]]])~"},
            {R"~($concat$($decodelist$("()") $decodelist$("()")))~", "list [[]]"},
        });
}

TEST(StdlibMath, Results) {
    // The type name in each result is part of the check. On equal arguments min and max return the
    // first one, hence integer for (2 2.0) and float for (2.0 2). pow keeps the type of its base,
    // so 2.5 to the power 0 is a float. mod takes the sign of the divisor: -7 is 3 * -3 + 2,
    // giving 2, and 7 is -3 * -3 - 2, giving -2. The floor of -9007199254740993.0 needs more than
    // the 53 significant bits of a double.
    check_table("math", "",
                {
                    {"$abs$(-3)", "integer [3]"},
                    {"$abs$(-2.5)", "float [2.5]"},
                    {"$abs$(2.5)", "float [2.5]"},
                    {"$abs$(0)", "integer [0]"},
                    {"$min$(3 1.5)", "float [1.5]"},
                    {"$min$(2 2.0)", "integer [2]"},
                    {"$min$(-1 -2)", "integer [-2]"},
                    {"$max$(3 1.5)", "integer [3]"},
                    {"$max$(2.0 2)", "float [2]"},
                    {"$pow$(2 10)", "integer [1024]"},
                    {"$pow$(10 18)", "integer [1000000000000000000]"},
                    {"$pow$(-3 3)", "integer [-27]"},
                    {"$pow$(0 0)", "integer [1]"},
                    {"$pow$(2.0 10)", "float [1024]"},
                    {"$pow$(2.5 0)", "float [1]"},
                    {"$pow$(0.5 3)", "float [0.125]"},
                    {"$sqrt$(16)", "float [4]"},
                    {"$sqrt$(2)", "float [1.4142135623730950488]"},
                    {"$sqrt$(0.25)", "float [0.5]"},
                    {"$sqrt$(0)", "float [0]"},
                    {"$floor$(2.5)", "integer [2]"},
                    {"$floor$(-2.5)", "integer [-3]"},
                    {"$floor$(-0.5)", "integer [-1]"},
                    {"$floor$(7)", "integer [7]"},
                    {"$floor$(123456789012.75)", "integer [123456789012]"},
                    {"$floor$(-9007199254740993.0)", "integer [-9007199254740993]"},
                    {"$ceil$(2.5)", "integer [3]"},
                    {"$ceil$(-2.5)", "integer [-2]"},
                    {"$ceil$(-0.5)", "integer [0]"},
                    {"$ceil$(4.0)", "integer [4]"},
                    {"$mod$(7 3)", "integer [1]"},
                    {"$mod$(-7 3)", "integer [2]"},
                    {"$mod$(7 -3)", "integer [-2]"},
                    {"$mod$(-7 -3)", "integer [-1]"},
                    {"$mod$(6 3)", "integer [0]"},
                    {"$gcd$(12 18)", "integer [6]"},
                    {"$gcd$(-12 18)", "integer [6]"},
                    {"$gcd$(0 5)", "integer [5]"},
                    {"$gcd$(0 0)", "integer [0]"},
                    {"$gcd$(17 5)", "integer [1]"},
                });
}

// sqrt against the C library's correctly rounded square root of the same
// long double, near the rounding boundaries as well: squares of values
// halfway between two neighbouring floats, and their neighbours.
TEST(StdlibMath, SqrtIsCorrectlyRounded) {
    // The seed is fixed, so a failure comes back when the same test binary runs again.
    std::mt19937_64 rng(20240517);
    // The arithmetic here relies on a long double with 64 significant bits. The fourth value is
    // then the largest one below 4: its root lies just under 2 - 2^-64, the midpoint between 2 -
    // 2^-63 and 2, and must round down. 1e-4000 and 1e4000 are outside the range of a double, so
    // an implementation that passes through double fails on them.
    std::vector<long double> xs = {1.0L, 2.0L, 3.0L, 4.0L - std::ldexp(1.0L, -62), 1e-4000L, 1e4000L, 1e300L, 0.1L};
    for (int i = 0; i < 300; ++i) {
        // Setting the top bit puts the integer between 2^63 and 2^64 - 1. Divided by 2^63 it
        // becomes a value from 1 up to but not including 2 that uses all 64 significant bits.
        const unsigned long long mantissa = rng() | (1ULL << 63);
        __float128 c = static_cast<__float128>(mantissa) / static_cast<__float128>(9223372036854775808.0L);
        // Neighbouring long doubles between 1 and 2 are 2^-63 apart. Adding 2^-64 gives the exact
        // midpoint, which takes 65 significant bits and therefore has to be held in a __float128.
        __float128 mid = c + static_cast<__float128>(1) / static_cast<__float128>(18446744073709551616.0L);
        // Rounding the square back to long double gives an argument whose true root lies extremely
        // close to the midpoint, where the smallest error in the last step picks the wrong
        // neighbour.
        long double x = static_cast<long double>(mid * mid);
        // A third of the arguments stay as they are, a third move one representable value down and
        // a third one up, so roots on both sides of the midpoint occur. As x lies between 1 and 4,
        // the 0 and the 8 only give the direction.
        if (i % 3 == 1) x = std::nextafter(x, 0.0L);
        if (i % 3 == 2) x = std::nextafter(x, 8.0L);
        // The exponent added is even, from -4000 to 3998. Only an even shift 2k moves the root by
        // a whole power of two, 2^k, and so leaves it as close to the midpoint as before; an odd
        // one would multiply the root by the square root of 2 and lose the hard case.
        xs.push_back(std::ldexp(x, static_cast<int>(rng() % 4000) * 2 - 4000));
        // A second argument per round without any special position, spread over many magnitudes.
        // The added 0.5 keeps it above zero even when the generator returns 0.
        xs.push_back(std::ldexp(static_cast<long double>(rng()) + 0.5L, static_cast<int>(rng() % 200) - 100));
    }
    std::string program = "also \"math\"\n";
    for (long double x : xs) {
        char line[200];
        // With 25 digits after the point a number has 26 significant digits, more than the 21 that
        // identify a 64-bit significand, so no precision is lost in the program text. The program
        // prints only on a mismatch and then names the argument. Three numbers of at most 33
        // characters and the fixed text stay below the 200 bytes of the buffer; a longer template
        // needs a larger one, as snprintf cuts off the rest.
        std::snprintf(line, sizeof line, "compare ($sqrt$(%.25Le) != %.25Le) {\n$print$(\"wrong for %.25Le\")\n}\n", x,
                      sqrtl(x), x);
        program += line;
    }
    // Correct roots print nothing, so this last line is what tells a complete run from one that
    // stopped early.
    program += "$print$(\"checked\")\n";
    ProcessResult r = run_with_lib(program);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, head(program, "math") + "checked\n");
}

struct ErrorCase {
    std::string module;
    std::string call;
    // Looked for anywhere in the error output, so it can leave out what the interpreter writes
    // around it.
    std::string message;
};

TEST(Stdlib, BadArgumentsEndTheRunNamingTheFunction) {
    const std::vector<ErrorCase> cases = {
        {"math", "$sqrt$(-1)", "sqrt: the argument is negative"},
        {"math", "$sqrt$(\"4\")", "sqrt: the argument is not a number"},
        {"math", "$pow$(2 -1)", "pow: the exponent is negative"},
        {"math", "$pow$(2 0.5)", "pow: the exponent is not an integer"},
        {"math", "$mod$(5 0)", "mod: division by zero"},
        {"math", "$mod$(5.5 2)", "mod: the arguments are not integers"},
        {"math", "$gcd$(4 2.0)", "gcd: the arguments are not integers"},
        {"math", "$abs$(\"x\")", "abs: the argument is not a number"},
        {"math", "$min$(1 \"2\")", "min: the arguments are not numbers"},
        {"math", "$floor$(1.0e30)", "floor: the argument is out of the integer range"},
        {"math", "$ceil$(-1.0e19)", "ceil: the argument is out of the integer range"},
        {"lists", "$sort$($decodelist$(\"(1 (2))\"))", "sort: an element is neither a number nor a string"},
        {"lists", "$sort$(5)", "sort: the argument is not a list"},
        {"lists", "$map$(\"abc\" typeof)", "map: the first argument is not a list"},
        {"lists", "$concat$($decodelist$(\"()\") 1)", "concat: both arguments must be lists"},
        {"strings", "$join$(\"abc\" \",\")", "join: the first argument is not a list"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.call);
        // The final print is a probe: the output must equal the loading lines exactly, so an error
        // that was reported without ending the run would show up as "not reached".
        const std::string program = "also \"" + c.module + "\"\nr = " + c.call + "\n$print$(\"not reached\")\n";
        ProcessResult r = run_with_lib(program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, head(program, c.module));
        // rfind with position 0 can match only at the very start, so this demands that the error
        // output begins with the prefix.
        EXPECT_EQ(r.err.rfind("orva: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The report must also quote the statement of the user's program, such as "r =
        // $sqrt$(-1)", and not just a place inside the module where the error was raised.
        EXPECT_NE(r.err.find("r = " + c.call), std::string::npos) << r.err;
    }
}

TEST(Stdlib, ModulesBindOnlyTheirPublicNames) {
    // The names are compared as one printed list, so they must stand in the order in which
    // $_getvars delivers them. A new public function has to be added at its place in that order.
    const std::vector<std::pair<std::string, std::string>> modules = {
        {"strings",
         R"~(["endswith", "find", "join", "lower", "replace", "split", "startswith", "substr", "trim", "upper"])~"},
        {"lists", R"~(["concat", "filter", "fold", "has", "map", "sort", "sortwith", "sublist", "sum"])~"},
        {"math", R"~(["abs", "ceil", "floor", "gcd", "max", "min", "mod", "pow", "sqrt"])~"},
    };
    for (const auto& [module, names] : modules) {
        SCOPED_TRACE(module);
        // The program takes the list of variable names before and after loading the module and
        // prints those found only in the second. after and before are assigned ahead of the first
        // snapshot so that they do not count as new themselves; added, element and at first appear
        // when both snapshots are done. A working name that a module failed to remove would be
        // printed with the public ones.
        const std::string program = "after = 0\nbefore = 0\nvars = $_getvars\nindex vars 0 before\nalso \"" + module +
                                    "\"\nvars = $_getvars\nindex vars 0 after\nlist added\n"
                                    "each (after) {\n    where before element at\n    compare (at < 0) {\n"
                                    "        add added element\n    }\n}\n$print$(added)\n";
        ProcessResult r = run_with_lib(program);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, head(program, module) + names + "\n");
    }
}

// Names that callers commonly use, and every working name of the library
// both as written there and without its prefix.
std::set<std::string> caller_names() {
    // A set drops duplicates and has a fixed order, so the test that uses it assigns the names and
    // collects their values in the same sequence.
    std::set<std::string> names = {"i",    "j",       "k",     "n",     "x",     "y",    "a",
                                   "b",    "c",       "s",     "t",     "p",     "out",  "result",
                                   "text", "element", "value", "count", "items", "line", "parts"};
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // become where char is signed.
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const char* module : {"strings", "lists", "math"}) {
        const std::string text = module_text(module);
        // Every "std:" followed by a name.
        for (std::size_t at = text.find("std:"); at != std::string::npos; at = text.find("std:", at + 4)) {
            // The scan covers the whole text of the module, comments and strings included. From
            // "std:ab = 1" it takes "std:ab" and "ab".
            std::size_t end = at + 4;
            while (end < text.size() && word_char(text[end])) ++end;
            // A bare "std:" is skipped: it would add an empty name, and the assignment generated
            // from that would have nothing on its left side.
            if (end == at + 4) continue;
            names.insert(text.substr(at, end - at));
            names.insert(text.substr(at + 4, end - at - 4));
        }
    }
    return names;
}

TEST(Stdlib, CallerVariablesSurviveEveryFunction) {
    const std::set<std::string> names = caller_names();
    // got, want, vars, before and after receive a value here although it is replaced later. They
    // thereby exist before the names are recorded, and assigning them again adds none.
    std::string program =
        "also \"strings\"\nalso \"lists\"\nalso \"math\"\n" + kListsPrelude +
        "nested = { end $sum$($map$(arg0 double)) }\n"
        "numbers = $decodelist$(\"(3 1.5 -2 3)\")\nnests = $decodelist$(\"((2 1) (1))\")\n"
        "words = $decodelist$('(\"b\" \"a\" \"ab\")')\ngot = 0\nwant = 0\nvars = 0\nbefore = 0\nafter = 0\n";
    // These assignments run after the modules and the helper functions are in place, so no name in
    // the set may equal a public function or a helper such as double: it would replace the
    // function by a string.
    for (const std::string& name : names) program += name + " = \"kept " + name + "\"\n";
    program += "snapshot_of_all = {\n    list snapshot_seen\n";
    for (const std::string& name : names) program += "    add snapshot_seen " + name + "\n";
    // The lists handed to the library are part of the snapshot too, so a function that altered its
    // argument in place would be noticed. Encoding everything as one string lets a single
    // comparison cover all values. calls stays 0 here, since none of the calls below uses
    // addoffset.
    program +=
        "    add snapshot_seen numbers\n    add snapshot_seen nests\n    add snapshot_seen words\n    add "
        "snapshot_seen calls\n"
        "    end $encodelist$(snapshot_seen)\n}\n"
        "want = $snapshot_of_all\nvars = $_getvars\nindex vars 0 before\nbefore = $encodelist$(before)\n";
    // Lists are passed as variables and not as nested $decodelist$ calls, because such a call
    // would hide the caller's variables from the callee and the test could not see them change.
    // The pairs of nests with nested and with bysum call library functions while another library
    // function is still running.
    const std::vector<std::string> calls = {
        R"~($split$("a,b,,c" ","))~",
        R"~($split$("a--b--" "--"))~",
        R"~($split$("abc" ""))~",
        R"~($join$(words ", "))~",
        R"~($find$("hello" "l"))~",
        R"~($find$("abcabd" "abd"))~",
        R"~($replace$("a,b" "," ";"))~",
        R"~($replace$("abab" "ab" "x"))~",
        R"~($replace$("ab" "" "-"))~",
        R"~($substr$("hello" 1 3))~",
        R"~($upper$("abC"))~",
        R"~($lower$("ABc"))~",
        R"~($trim$("  x  "))~",
        R"~($startswith$("abc" "ab"))~",
        R"~($endswith$("abc" "bc"))~",
        "$sort$(numbers)",
        "$sort$(words)",
        "$sortwith$(numbers desc)",
        "$sortwith$(nests bysum)",
        "$map$(numbers double)",
        "$map$(nests nested)",
        "$filter$(numbers isodd)",
        "$fold$(numbers plus 0)",
        "$sublist$(numbers 1 3)",
        "$has$(numbers 3)",
        "$sum$(numbers)",
        "$concat$(numbers words)",
        "$abs$(-2)",
        "$min$(1 2)",
        "$max$(1 2)",
        "$pow$(3 5)",
        "$sqrt$(2)",
        "$floor$(-1.5)",
        "$ceil$(1.5)",
        "$mod$(-7 3)",
        "$gcd$(12 18)",
    };
    // The number printed is the index into calls, from 0. After a change the expected snapshot is
    // renewed, so one faulty call is reported once and not again for every call after it.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        program += "got = " + calls[i] + "\ncompare ($snapshot_of_all != want) {\n    $print$(\"call " +
                   std::to_string(i) + " changed a variable\")\n    want = $snapshot_of_all\n}\n";
    }
    // The value snapshot covers known names only. Comparing the encoded lists of names finds
    // variables that a call created and left, which the first check cannot see.
    program +=
        "vars = $_getvars\nindex vars 0 after\ncompare ($encodelist$(after) != before) {\n"
        "    $print$(\"the calls left names behind\")\n}\n$print$(\"all kept\")\n";
    ProcessResult r = run_with_lib(program);
    EXPECT_EQ(r.err, "");
    // The modules stand here in the order of the also lines at the top of the program; reordering
    // one means reordering the other.
    const std::string loading = kStart + e2e::loading_lines(program) + e2e::loading_lines(module_text("strings")) +
                                e2e::loading_lines(module_text("lists")) + e2e::loading_lines(module_text("math"));
    ASSERT_EQ(r.out.substr(0, loading.size()), loading);
    EXPECT_EQ(r.out.substr(loading.size()), "all kept\n") << names.size() << " names checked";
}

// The README's first command, run with the build steps stubbed out, in a
// folder whose run/lib/ already holds a module of the user's own.
TEST(Stdlib, ReadmeCommandInstallsLibraryBesideUserFiles) {
    const std::string readme = e2e::read_file(kSourceDir / "README.md");
    const std::size_t open = readme.find("```sh\n");
    ASSERT_NE(open, std::string::npos);
    // The opening fence with its line end is six characters long. Searching from behind it finds
    // the closing fence, and the command is the text between the two without the last line end.
    const std::size_t close = readme.find("\n```", open + 6);
    ASSERT_NE(close, std::string::npos);
    const std::string command = readme.substr(open + 6, close - open - 6);

    e2e::TempDir root;
    const fs::path repo = root.path() / "repo";
    fs::create_directories(repo / "build");
    fs::copy(kSourceDir / "lib", repo / "lib");
    // The stubbed cmake builds nothing, so the link supplies the interpreter at build/orva, where
    // the command expects the result of the build.
    fs::create_symlink(kBinary, repo / "build" / "orva");
    const std::string own_math = "$print$(\"my own math\")\n";
    // Neither run/lib nor bin is created explicitly in this test; it relies on write_file to make
    // the missing parent folders.
    e2e::write_file(repo / "run" / "lib" / "math.ORVA", own_math);
    e2e::write_file(root.path() / "bin" / "cmake", "#!/bin/sh\nexit 0\n");
    // The stub must be executable, otherwise the shell passes over it and goes on to a real cmake
    // further along PATH.
    fs::permissions(root.path() / "bin" / "cmake", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The stub's folder comes first so that its cmake is found before an installed one. The rest
    // of PATH stays, as the command still needs the ordinary tools.
    const std::string env_path = "PATH=" + (root.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");

    ProcessResult r = e2e::run_process({"env", env_path, "sh", "-c", command}, repo,
                                       "also \"strings\"\n$print$($upper$(\"strings loaded\"))\nalso \"math\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // These checks search the output instead of comparing all of it, since the steps of the
    // command may print text of their own.
    EXPECT_NE(r.out.find(e2e::loading_lines(module_text("strings"))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("STRINGS LOADED\n"), std::string::npos) << r.out;
    // The loading lines of the user's math module directly followed by its own message show that
    // this file was run, and not the library's module of the same name.
    EXPECT_NE(r.out.find(e2e::loading_lines(own_math) + "my own math\n"), std::string::npos) << r.out;
    // The existing file must be unchanged byte for byte while the two modules missing beside it
    // arrive as exact copies. An install step that skipped the folder because it already exists
    // would fail the next two checks.
    EXPECT_EQ(e2e::read_file(repo / "run" / "lib" / "math.ORVA"), own_math);
    EXPECT_EQ(e2e::read_file(repo / "run" / "lib" / "strings.ORVA"), module_text("strings"));
    EXPECT_EQ(e2e::read_file(repo / "run" / "lib" / "lists.ORVA"), module_text("lists"));
    EXPECT_TRUE(fs::exists(repo / "run" / "main.ORVA"));
}

}  // namespace
