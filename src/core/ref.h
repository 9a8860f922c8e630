// Ref: an intrusive counted reference to a heap record (used for Value).
#pragma once
#include <cstddef>
#include <utility>

// The record type provides `refs` and two free functions found by ADL:
// ref_zero(T*) when the last reference goes, ref_dropped(T*) when a count
// falls but stays above zero (the cycle collector's hint).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* p) : p_(p) { if (p_) ++p_->refs; }
    Ref(const Ref& o) : p_(o.p_) { if (p_) ++p_->refs; }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ref() { drop(); }
    Ref& operator=(const Ref& o) {
        if (o.p_) ++o.p_->refs;
        T* old = p_;
        p_ = o.p_;
        release(old);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            release(old);
        }
        return *this;
    }
    T* get() const { return p_; }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ref& o) const { return p_ == o.p_; }
    void reset() { drop(); }
    // Lets go of the record without touching its count (the cycle collector
    // frees whole garbage cycles whose counts it has already taken apart).
    void forget() { p_ = nullptr; }

private:
    void drop() {
        T* old = p_;
        p_ = nullptr;
        release(old);
    }
    static void release(T* p) {
        if (!p) return;
        if (--p->refs == 0)
            ref_zero(p);
        else
            ref_dropped(p);
    }
    T* p_ = nullptr;
};
