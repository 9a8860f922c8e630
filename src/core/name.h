// Name: an interned variable name, compared by identity and ordered by a
// numeric label that follows the byte order of the texts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Whether a text starts as names nearly always do, with a letter or '_'.
// Texts that don't ("5", "\"x\"") can be bound as names too, but seldom are.
inline bool starts_like_name(std::string_view s) {
    const char c = s.empty() ? '\0' : s.front();
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

struct NameRecord {
    std::string text;
    std::uint64_t label;       // a < b as texts exactly when label(a) < label(b)
    int registry_index = -1;   // position in the built-in registry, if a built-in's name
    bool like_name = false;    // starts_like_name(text)
};

// Tables keep their entries sorted by name; with interned names that order
// costs an integer compare instead of a string compare. Labels are spread
// over 64 bits and renumbered (keeping their order) when two neighbours
// leave no room between them, so a sorted table stays sorted.
class Name {
public:
    Name() = default;
    // The name for `text`, made on first use.
    static Name intern(std::string_view text);
    // The name for `text` if it was ever made, else an empty Name.
    static Name lookup(std::string_view text);

    const std::string& text() const { return rec_->text; }
    operator const std::string&() const { return rec_->text; }
    explicit operator bool() const { return rec_ != nullptr; }
    bool operator==(const Name& o) const { return rec_ == o.rec_; }
    bool operator!=(const Name& o) const { return rec_ != o.rec_; }
    bool operator<(const Name& o) const { return rec_->label < o.rec_->label; }
    int registry_index() const { return rec_->registry_index; }
    bool starts_like_name() const { return rec_->like_name; }
    void set_registry_index(int i) const { const_cast<NameRecord*>(rec_)->registry_index = i; }

private:
    explicit Name(const NameRecord* r) : rec_(r) {}
    const NameRecord* rec_ = nullptr;
};
