// Reclaiming memory: counted references, the cycle collector, small blocks.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "core/value.h"
#include "harness.h"

namespace {

TEST(Memory, CollectorFreesCyclesAndKeepsWhatIsReachable) {
    collect_cycles();  // garbage left by earlier tests must not count here
    std::size_t before = live_value_count();
    {
        ValueRef kept = make_list();
        for (int i = 0; i < 1000; ++i) {
            // a list that holds itself, and an object whose method owns it
            ValueRef self_list = make_list({make_integer(i)});
            self_list->items.push_back(self_list);
            ValueRef object = new_value();
            object->type = Type::Scaffold;
            ValueRef method = make_func("{ end 1 }");
            method->is_method = true;
            method->ext().owner = object;
            VarTable members;
            members.bind("m", method);
            set_members(*object, members);
            if (i % 100 == 0) kept->items.push_back(object);
        }
        collect_cycles();
        // The ten objects still held keep their methods and owners.
        EXPECT_EQ(kept->items.size(), 10u);
        for (const Item& item : kept->items) {
            Value* o = item.record();
            ASSERT_NE(o, nullptr);
            Value* m = o->members().find("m");
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->owner(), o);
        }
        EXPECT_LT(live_value_count(), before + 100);
    }
    collect_cycles();
    EXPECT_EQ(live_value_count(), before);
}

TEST(Memory, LongLoopsDoNotGrow) {
    // Objects with methods, lists holding themselves, strings and calls:
    // what is left after the run must not depend on the iteration count.
    auto program = [](int n) {
        return "class C {\n v = 0\n m = {\n  (self v) += 1\n  end self\n }\n}\nn = 0\nuntil (n < " + std::to_string(n) +
               ") {\n c = $C\n d = $(c -> \"m\")\n list l\n add l c\n index l 0 e\n add e l\n s = (\"x\" * 10)\n n += 1\n}\n"
               "$print$(n)\n";
    };
    collect_cycles();
    std::size_t base = live_value_count();
    EXPECT_EQ(output_of(program(100)), "100\n");
    collect_cycles();
    auto after_small = static_cast<long long>(live_value_count()) - static_cast<long long>(base);
    EXPECT_EQ(output_of(program(20000)), "20000\n");
    collect_cycles();
    auto after_large = static_cast<long long>(live_value_count()) - static_cast<long long>(base);
    EXPECT_LE(after_large, after_small + 50);
}

// A small block freed with its size is handed out again for any size of its
// 16-byte class: each must have room for the largest size of the class,
// whichever size it was first taken for. More are freed than a class keeps.
TEST(Memory, SmallBlocksServeEverySizeOfTheirClass) {
    for (std::size_t first = 1; first <= 160; ++first) {
        std::vector<void*> blocks;
        for (int i = 0; i < 1500; ++i) blocks.push_back(::operator new(first));
        for (void* p : blocks) ::operator delete(p, first);
        const std::size_t class_end = (first + 15) / 16 * 16;
        for (std::size_t n = class_end - 15; n <= class_end; ++n) {
            void* p = ::operator new(n);
            ASSERT_GE(malloc_usable_size(p), n) << "a block first taken for " << first << " bytes";
            std::memset(p, 0xab, n);
            ::operator delete(p, n);
        }
    }
}

// An object with `methods` methods and a number, as a class call makes one.
ValueRef object_with_methods(int methods) {
    ValueRef object = new_value();
    object->type = Type::Scaffold;
    VarTable members;
    for (int k = 0; k < methods; ++k) {
        ValueRef method = make_func("{ end 1 }");
        method->is_method = true;
        method->ext().owner = object;
        members.bind(std::string{'m', static_cast<char>('0' + k)}, method);
    }
    members.bind("v", make_integer(5));
    set_members(*object, members);
    return object;
}

// Objects that nothing but their own methods hold go in one collection,
// a chain of them included (each freed one lets go of the next); one whose
// method is held elsewhere stays whole until that method goes.
TEST(Memory, CollectorFreesObjectsOnlyTheirMethodsHold) {
    collect_cycles();
    const std::size_t before = live_value_count();
    ValueRef method_kept;
    {
        ValueRef a = object_with_methods(2);
        method_kept = ValueRef(a->members().find("m1"));
        ValueRef head = object_with_methods(1), last = head;
        for (int i = 0; i < 50; ++i) {
            ValueRef next = object_with_methods(1);
            last->ext().members.bind("next", next);
            last = next;
        }
    }
    collect_cycles();
    Value* a = method_kept->owner();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->members().find("m1"), method_kept.get());
    ASSERT_NE(a->members().find("m0"), nullptr);
    EXPECT_EQ(a->members().find("m0")->owner(), a);
    EXPECT_EQ(a->members().find("v")->integer, 5);
    EXPECT_EQ(live_value_count(), before + 4);  // the object, its two methods and its number
    method_kept.reset();
    collect_cycles();
    EXPECT_EQ(live_value_count(), before);
}

}  // namespace
