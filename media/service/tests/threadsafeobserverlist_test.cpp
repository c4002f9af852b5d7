/*
 * Tests the observer list with counted elements: order and uniqueness of the entries, the ways to
 * visit them, and changes made while a visit runs. The main difference under test is between
 * forEach, which calls back with the lock held, and forEachReferenced, which calls without it and
 * holds a reference on the element instead. The count in each element shows when such a reference
 * is taken and given back. The last case runs visits and changes on several threads at once.
 */
#include "media/service/threadsafeobserverlist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Starts with one reference, the test's own. release counts down but deletes nothing, so the
// elements can live on the stack or in a vector.
struct Counted
{
    uint32 addRef() { return ++references; }
    uint32 release() { return --references; }
    std::atomic<uint32> references{1};
};

using List = ThreadSafeObserverList<Counted>;

std::vector<std::string> namesOf(List& list)
{
    std::vector<std::string> names;
    // Walks a snapshot and not the list itself, so the names are gathered from a copy.
    for (const auto& entry : list.snapshot())
        names.push_back(entry.name);
    return names;
}

TEST(ThreadSafeObserverList, ListsEachElementOnceInRegistrationOrder)
{
    Counted a, b, c;
    List list;
    EXPECT_TRUE(list.add(&a, "a"));
    // A null name is allowed and is kept as an empty text; a null element two lines below is not.
    EXPECT_TRUE(list.add(&b, nullptr));
    // Refused because the element is already listed. It keeps its place and its first name, as the
    // names below show.
    EXPECT_FALSE(list.add(&a, "again"));
    EXPECT_FALSE(list.add(nullptr, "none"));
    EXPECT_TRUE(list.add(&c, "c"));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "", "c"}));

    EXPECT_TRUE(list.remove(&b));
    EXPECT_FALSE(list.remove(&b));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(list.contains(&b));
    EXPECT_EQ(a.references, 1u) << "the list holds no reference";

    list.clear();
    EXPECT_EQ(list.count(), 0u);
}

TEST(ThreadSafeObserverList, VisitsInBothOrdersAndStopsAtTrue)
{
    Counted a, b, c;
    List list;
    list.add(&a, "a");
    list.add(&b, "b");
    list.add(&c, "c");

    std::string seen;
    // The comma first appends the name and then returns its right side: false goes on, true ends
    // the visit.
    list.forEach([&](const List::Entry& entry) { return seen += entry.name, false; });
    list.forEachReverse([&](const List::Entry& entry) { return seen += entry.name, false; });
    list.forEach([&](const List::Entry& entry) { return seen += entry.name, entry.name == "b"; });
    list.forEachReferenced([&](const List::Entry& entry) { return seen += entry.name, entry.name == "a"; });
    // Forward "abc", backward "cba", then "ab" stopped at b and "a" stopped at a, which joined
    // give "abccbaaba".
    EXPECT_EQ(seen, "abccbaaba");
}

// Each visit: the first callback removes itself and the last entry and adds a new
// one; the middle entry is still called, the removed and the added ones are not.
TEST(ThreadSafeObserverList, ChangesDuringAVisitTouchOnlyWhatTheyConcern)
{
    // Both ways of visiting have to give the same result, although one of them calls back with the
    // lock held. For forEach this also shows that the callback's own thread can change the list
    // under that lock.
    for (const bool referenced : {false, true})
    {
        Counted a, b, c, d;
        List list;
        list.add(&a, "a");
        list.add(&b, "b");
        list.add(&c, "c");
        std::string seen;
        auto callback = [&](const List::Entry& entry)
        {
            seen += entry.name;
            // Changes the list during the visit of a, so b and c are still to come: c is gone
            // before its turn, and d is too new for this visit.
            if (entry.element == &a)
            {
                list.remove(&a);
                list.remove(&c);
                list.add(&d, "d");
            }
            return false;
        };
        if (referenced)
            list.forEachReferenced(callback);
        else
            list.forEach(callback);
        EXPECT_EQ(seen, "ab") << "referenced " << referenced;
        EXPECT_EQ(namesOf(list), (std::vector<std::string>{"b", "d"}));
    }
}

// forEach holds the lock through each call, so a removal from another thread waits
// for the callback; forEachReferenced does not, and keeps the element referenced.
TEST(ThreadSafeObserverList, ReferencedVisitsCallOutsideTheLock)
{
    Counted a;
    List list;
    list.add(&a, "a");

    list.forEachReferenced(
        [&](const List::Entry& entry)
        {
            // The test's own reference and the one the visit holds during the call.
            EXPECT_EQ(entry.element->references, 2u);
            auto removal = std::async(std::launch::async, [&] { return list.remove(&a); });
            // The removal comes from another thread and ends while the callback still runs. Were
            // the lock held here, it would time out.
            EXPECT_EQ(removal.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            return false;
        });
    EXPECT_EQ(a.references, 1u);
    EXPECT_FALSE(list.contains(&a));

    list.add(&a, "a");
    // Declared outside the callback on purpose. The destructor of a future from std::async waits
    // for its task, so a local one would wait inside the callback for a removal that itself waits
    // for the callback to end.
    std::future<bool> removal;
    list.forEach(
        [&](const List::Entry&)
        {
            removal = std::async(std::launch::async, [&] { return list.remove(&a); });
            EXPECT_EQ(removal.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
            return false;
        });
    // Once forEach has returned the lock is free, and the removal goes through and finds the
    // element.
    EXPECT_TRUE(removal.get());
}

TEST(ThreadSafeObserverList, VisitsWhileOtherThreadsAddAndRemove)
{
    constexpr int kRounds = 2000;
    std::vector<Counted> elements(8);
    List list;
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};

    std::thread visitor(
        [&]
        {
            while (!done)
            {
                list.forEach([&](const List::Entry&) { return ++calls, false; });
                // The list refuses null elements, so this returns false each time and the visit
                // runs to its end.
                list.forEachReferenced([&](const List::Entry& entry) { return entry.element == nullptr; });
            }
        });
    std::vector<std::thread> changers;
    for (int t = 0; t < 2; ++t)
        changers.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // With eight elements, thread 0 uses the indices 0, 2, 4, 6 and thread 1 uses
                    // 1, 3, 5, 7. No element is shared between them, so each add is undone by the
                    // same thread.
                    Counted* element = &elements[(round * 2 + t) % elements.size()];
                    list.add(element, "x");
                    list.remove(element);
                }
            });
    for (auto& changer : changers)
        changer.join();
    // Set after the changers have been joined, so the visitor keeps running for as long as they
    // change the list.
    done = true;
    visitor.join();

    EXPECT_EQ(list.count(), 0u);
    // A count other than 1 would mean that a visit took a reference and did not give it back, or
    // gave one back too many.
    for (auto& element : elements)
        EXPECT_EQ(element.references, 1u);
}

} // namespace
} // namespace Quelmarsh
