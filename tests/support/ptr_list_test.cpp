// PtrList: walking, the current position, insertion after it, and ownership.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "support/ptr_list.h"

namespace talvo {
namespace {

using testing_support::assertion_message;
using Borrowed = PtrList<int, ListOwnership::borrowing>;

// Copies the values out through first() and next(), so it moves the list's current position and
// leaves none once it has run off the end. Checks that depend on the position have to come before
// this call. An empty list gives an empty vector, since first() is then null.
std::vector<int> walk(Borrowed& list) {
    std::vector<int> seen;
    for (int* item = list.first(); item != nullptr; item = list.next()) {
        seen.push_back(*item);
    }
    return seen;
}

TEST(PtrList, WalkSeesItemsInOrderWithInsertionsAfterTheCurrentNode) {
    int a = 1, b = 2, c = 3, x = 10, y = 11, z = 12;
    Borrowed list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    EXPECT_EQ(list.first(), &a);
    // Both insertions go directly behind a, so they end up in reverse order of the calls: 1, 10,
    // 2, 3 after x, then 1, 11, 10, 2, 3 after y.
    list.add_after_current(&x);  // after a; a stays current
    list.add_after_current(&y);  // directly after a, so before x
    EXPECT_EQ(list.next(), &y);
    list.append(&z);  // append does not move the current position
    EXPECT_EQ(list.next(), &x);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 11, 10, 2, 3, 12}));
}

TEST(PtrList, AddAfterTheLastNodeMakesTheNewNodeLast) {
    int a = 1, b = 2, x = 9;
    Borrowed list;
    list.append(&a);
    list.append(&b);
    // These two calls put the current position on b, the tail. The insertion then has to move the
    // tail too, or last() would still give b.
    list.first();
    list.next();
    list.add_after_current(&x);
    EXPECT_EQ(list.last(), &x);
    EXPECT_EQ(walk(list), (std::vector<int>{1, 2, 9}));
}

TEST(PtrList, NextPastTheEndClearsTheCurrentPosition) {
    int a = 1, x = 2;
    Borrowed list;
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(assertion_message([&] { list.add_after_current(&x); }),
              "add_after_current with no current");
    list.append(&a);
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(assertion_message([&] { list.add_after_current(&x); }),
              "add_after_current with no current");
    // The refused insertions left nothing behind: x was offered twice, and a is still the one
    // item.
    EXPECT_EQ(list.count(), 1);
}

TEST(PtrList, PopFrontOnTheOnlyNodeEmptiesTheList) {
    int a = 1;
    Borrowed list;
    list.append(&a);
    // Makes the node that is about to be popped the current one, so the refused insertion further
    // down shows that pop_front() gave up the position with the node.
    list.first();
    EXPECT_EQ(list.pop_front(), &a);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.pop_front(), nullptr);
    int x = 5;
    EXPECT_EQ(assertion_message([&] { list.add_after_current(&x); }),
              "add_after_current with no current");
    list.append(&x);  // usable again
    EXPECT_EQ(walk(list), (std::vector<int>{5}));
}

// Keeps a tally of living objects in an int that belongs to the test, so that int must outlive
// every Counted pointing at it.
struct Counted {
    explicit Counted(int* live_count) : live(live_count) { ++*live; }
    ~Counted() { --*live; }
    int* live;
};

TEST(PtrList, OwningListFreesItsItemsAndHandsPoppedOnesBack) {
    int live = 0;
    {
        PtrList<Counted, ListOwnership::owning> list;
        for (int i = 0; i < 5; ++i) {
            list.append(std::make_unique<Counted>(&live));
        }
        EXPECT_EQ(live, 5);
        std::unique_ptr<Counted> popped = list.pop_front();
        EXPECT_EQ(live, 5);  // popped, not freed
        popped.reset();
        EXPECT_EQ(live, 4);
        // add_after_current() needs a current position, and first() supplies one among the four
        // items left. With the new item five are alive again, so clear() has five to free.
        list.first();
        list.add_after_current(std::make_unique<Counted>(&live));
        list.clear();
        EXPECT_EQ(live, 0);
        EXPECT_EQ(list.count(), 0);
        // Leaves one item in the list at the end of the scope, so the destructor has something to
        // free.
        list.append(std::make_unique<Counted>(&live));
    }
    EXPECT_EQ(live, 0);  // destruction frees the rest
}

TEST(PtrList, LongListsAreClearedWithoutDeepRecursion) {
    PtrList<int, ListOwnership::owning> list;
    // Long enough that freeing the chain with one nested call per node could exhaust the stack.
    // Getting through clear() is the real check.
    for (int i = 0; i < 200000; ++i) {
        list.append(std::make_unique<int>(i));
    }
    EXPECT_EQ(*list.last(), 199999);
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

}  // namespace
}  // namespace talvo
