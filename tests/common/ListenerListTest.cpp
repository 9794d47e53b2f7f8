#include "common/ListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace varnello {
namespace {

// A listener that notes its name and then does what it was given.
struct Named {
    std::string name;
    std::function<void()> onCall;
};

class ListenerListTest : public testing::Test {
  protected:
    void tell() {
        list.notify([&](Named& listener) {
            told += listener.name;
            if (listener.onCall) listener.onCall();
        });
    }
    ListenerList<Named> list;
    std::string told;
};

TEST_F(ListenerListTest, RemovalsDuringANotificationSkipOnlyTheRemovedOnes) {
    Named a{"a", {}}, b{"b", {}}, c{"c", {}}, d{"d", {}};
    a.onCall = [&] { list.remove(&a); };
    b.onCall = [&] { list.remove(&c); };
    for (Named* n : {&a, &b, &c, &d})
        list.add(n);
    tell();
    EXPECT_EQ(told, "abd");
    told.clear();
    tell();
    EXPECT_EQ(told, "bd");
}

TEST_F(ListenerListTest, AListenerAddedDuringANotificationHearsTheNextOne) {
    Named a{"a", {}}, b{"b", {}};
    a.onCall = [&] { list.add(&b); };
    list.add(&a);
    list.add(&a);  // already there: told once
    tell();
    EXPECT_EQ(told, "a");
    told.clear();
    tell();
    EXPECT_EQ(told, "ab");
}

TEST_F(ListenerListTest, NestedNotificationsAndExceptionsKeepTheListWhole) {
    Named a{"a", {}}, b{"b", {}}, c{"c", {}};
    bool nested = false;
    a.onCall = [&] {
        if (nested) return;
        nested = true;
        tell();  // told again from inside: b leaves during the inner walk
    };
    b.onCall = [&] { list.remove(&b); };
    for (Named* n : {&a, &b, &c})
        list.add(n);
    tell();
    EXPECT_EQ(told, "aabcc");

    told.clear();
    c.onCall = [] { throw std::runtime_error("refused"); };
    EXPECT_THROW(tell(), std::runtime_error);
    list.remove(&c);  // the failed walk has ended: removal is immediate
    told.clear();
    tell();
    EXPECT_EQ(told, "a");
}

}  // namespace
}  // namespace varnello
