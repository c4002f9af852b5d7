/*
 * Exercises an observer list that is locked while it is visited and may be changed from inside a
 * visit. Probes are registered under a name, and visitAll turns one visit into a journal of those
 * names, so order, skipping and stopping can be compared as plain lists. A probe can carry a
 * callback that edits the list in mid-visit, on the visiting thread. The last test edits from a
 * second thread instead, which has to wait.
 */
#include "client/facade/threadsafeobserverlist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace ThreadSafeObserverListTest
{
namespace
{

// An observer that may act on the list while it is being called.
struct Probe;
using ProbeList = ThreadSafeObserverList<Probe>;

struct Probe
{
    // The list holds plain pointers to probes, so the tests declare each probe in the same scope
    // as the list that uses it.
    explicit Probe(std::string name) : name(std::move(name)) {}
    std::string name;
    std::function<void(ProbeList&)> whenCalled;
};

std::vector<std::string> visitAll(ProbeList& list, bool reverse = false)
{
    // The journal takes the name stored in the list entry, not the probe's own, which is how the
    // tests see what add made of its second argument.
    std::vector<std::string> journal;
    auto call = [&](const ProbeList::Entry& entry)
    {
        journal.push_back(entry.name);
        // Runs on the visiting thread after the name is noted. The list is locked at this moment,
        // so its add and remove must let the thread that already holds the lock through, or the
        // visit would block itself.
        if (entry.observer->whenCalled) entry.observer->whenCalled(list);
        // Returning false keeps the visit going; true would end it.
        return false;
    };
    if (reverse)
        list.forEachReverse(call);
    else
        list.forEach(call);
    return journal;
}

TEST(ObrinetObserverList, ListsEachObserverOnceAndRemovesOnlyWhatIsListed)
{
    ProbeList list;
    Probe a{"a"}, b{"b"};
    EXPECT_TRUE(list.add(&a, "a"));
    EXPECT_FALSE(list.add(&a, "again")) << "listed already";
    EXPECT_FALSE(list.add(nullptr, "none")) << "nothing to call";
    // A null name is accepted and stored as an empty one, whereas a null observer is refused.
    EXPECT_TRUE(list.add(&b, nullptr));
    EXPECT_EQ((std::vector<std::string>{"a", ""}), visitAll(list)) << "the first name stays; none is empty";

    Probe never{"never"};
    EXPECT_FALSE(list.remove(&never));
    EXPECT_TRUE(list.remove(&a));
    EXPECT_FALSE(list.remove(&a));
    EXPECT_EQ(1u, list.count());
    list.clear();
    EXPECT_EQ(0u, list.count());
}

TEST(ObrinetObserverList, VisitsInRegistrationOrderOrNewestFirstAndStopsOnTrue)
{
    ProbeList list;
    Probe a{"A"}, b{"B"}, c{"C"};
    list.add(&a, "A");
    list.add(&b, "B");
    list.add(&c, "C");
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), visitAll(list));
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A"}), visitAll(list, true));

    std::vector<std::string> seen;
    list.forEach(
        [&](const ProbeList::Entry& entry)
        {
            seen.push_back(entry.name);
            // True on "B" ends the visit after B has been noted, so C is not reached and seen
            // holds two names.
            return entry.name == "B";
        });
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), seen);
}

// What a callback does to the list takes effect for the rest of the same visit: a removed
// observer is skipped, an added one waits for the next visit.
TEST(ObrinetObserverList, ChangesMadeDuringAVisit)
{
    struct Case
    {
        const char* what;
        // Gets the four probes by reference and sets the callback on the one that is to act. D is
        // not listed at the start, so it can only appear if a callback adds it.
        std::function<void(ProbeList&, Probe& a, Probe& b, Probe& c, Probe& d)> arrange;
        std::vector<std::string> firstVisit;
        std::vector<std::string> secondVisit;
    };
    // In the first case A is noted, then removes itself, and B and C still follow: the visit must
    // not slip over the neighbour of a removed entry. In the third case D joins during the call to
    // B, yet the first visit ends with C and only the second shows D.
    const std::vector<Case> cases = {
        {"A removes itself",
         [](ProbeList&, Probe& a, Probe&, Probe&, Probe&)
         { a.whenCalled = [&a](ProbeList& l) { l.remove(&a); }; },
         {"A", "B", "C"},
         {"B", "C"}},
        {"A removes the later C",
         [](ProbeList&, Probe& a, Probe&, Probe& c, Probe&)
         { a.whenCalled = [&c](ProbeList& l) { l.remove(&c); }; },
         {"A", "B"},
         {"A", "B"}},
        {"B adds D",
         [](ProbeList&, Probe&, Probe& b, Probe&, Probe& d)
         { b.whenCalled = [&d](ProbeList& l) { l.add(&d, "D"); }; },
         {"A", "B", "C"},
         {"A", "B", "C", "D"}},
        {"C removes the earlier A",
         [](ProbeList&, Probe& a, Probe&, Probe& c, Probe&)
         { c.whenCalled = [&a](ProbeList& l) { l.remove(&a); }; },
         {"A", "B", "C"},
         {"B", "C"}},
    };
    for (const Case& test : cases)
    {
        ProbeList list;
        Probe a{"A"}, b{"B"}, c{"C"}, d{"D"};
        list.add(&a, "A");
        list.add(&b, "B");
        list.add(&c, "C");
        test.arrange(list, a, b, c, d);
        EXPECT_EQ(test.firstVisit, visitAll(list)) << test.what;
        // Without callbacks the second visit changes nothing and shows just what the first one
        // left in the list.
        for (Probe* probe : {&a, &b, &c, &d})
            probe->whenCalled = nullptr;
        EXPECT_EQ(test.secondVisit, visitAll(list)) << test.what;
    }
}

// The lock is held during each call: another thread cannot remove the observer being
// called until its call is over.
TEST(ObrinetObserverList, ARemovalFromAnotherThreadWaitsForTheRunningCall)
{
    ProbeList list;
    Probe a{"A"};
    list.add(&a, "A");
    std::atomic<bool> removed{false};
    // Declared outside the callback so that it can be joined after the visit. A join inside would
    // never return, since the remover waits for the lock the visit holds.
    std::thread remover;
    list.forEach(
        [&](const ProbeList::Entry&)
        {
            remover = std::thread(
                [&]
                {
                    list.remove(&a);
                    removed = true;
                });
            // Gives the other thread time to reach remove while this call is still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(removed) << "the removal waits for the call";
            return false;
        });
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_EQ(0u, list.count());
}

} // namespace
} // namespace ThreadSafeObserverListTest
} // namespace Quelmarsh::Obrinet
