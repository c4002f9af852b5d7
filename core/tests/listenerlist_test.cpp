/*
 * Drives a listener list through additions, removals, copies and nested notifications, mostly from
 * inside a running notification, and checks who is visited and when the hooks fire. A recording
 * list turns hook calls into signed ids such as "+1", while the fixture's notifyAll logs a
 * listener's id and then runs its own onCall, whose answer decides whether the round goes on. The
 * cases pin down one rule above the others: a removal made during a notification counts for
 * lookups at once, but its hook is held back until the outer notification ends.
 */
#include "core/listenerlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quelmarsh::Model
{
namespace
{

using Core::Events::kNotifyDone;
using Core::Events::kNotifyRefused;
using Core::Events::kNotifyStopped;

struct Listener
{
    int id = 0;
    // What the listener does when it is called; answers whether to go on.
    std::function<bool(Listener&)> onCall = [](Listener&) { return true; };
};

// Records the hooks.
class RecordingList : public ListenerList<Listener>
{
public:
    using ListenerList<Listener>::ListenerList;
    std::vector<std::string> hooks;

protected:
    void onListenerAdded(void* listener) override { hooks.push_back("+" + idOf(listener)); }
    void onListenerRemoved(void* listener) override { hooks.push_back("-" + idOf(listener)); }

private:
    // The hooks hand over a void pointer, so the cast holds only while the list is given Listener
    // objects; a null pointer would be dereferenced here.
    static std::string idOf(void* listener) { return std::to_string(static_cast<Listener*>(listener)->id); }
};

class ListenerLists : public testing::Test
{
protected:
    // Notifies every listener, recording the visits.
    int32 notifyAll(RecordingList& list)
    {
        return list.notify(
            [this](Listener* listener)
            {
                // Recorded before the call, so a listener that stops the round still counts as
                // visited.
                visits.push_back(listener->id);
                return listener->onCall(*listener);
            });
    }

    RecordingList list;
    Listener a{1}, b{2}, c{3};
    std::vector<int> visits;
};

TEST_F(ListenerLists, EmptyListIsDone)
{
    EXPECT_EQ(notifyAll(list), kNotifyDone);
    EXPECT_TRUE(visits.empty());
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ListenerLists, VisitorAnsweringFalseStops)
{
    for (Listener* listener : {&a, &b, &c})
        list.addListener(listener);
    b.onCall = [](Listener&) { return false; };
    EXPECT_EQ(notifyAll(list), kNotifyStopped);
    EXPECT_EQ(visits, (std::vector<int>{1, 2}));
}

TEST_F(ListenerLists, NestedNotifyIsRefusedWhenNestingIsOffAndTheOuterGoesOn)
{
    list.setAllowNesting(false);
    list.addListener(&a);
    list.addListener(&b);
    int32 nested = 0;
    a.onCall = [&](Listener&)
    {
        EXPECT_TRUE(list.wouldRefuse());
        // The nested call is turned away before its visitor runs, so this adds nothing to visits.
        nested = notifyAll(list);
        return true;
    };
    EXPECT_EQ(notifyAll(list), kNotifyDone);
    EXPECT_EQ(nested, kNotifyRefused);
    EXPECT_EQ(visits, (std::vector<int>{1, 2}));
    EXPECT_FALSE(list.isNotifying());
}

TEST_F(ListenerLists, SelfRemovalIsSkippedByNestedNotifyAndPurgedAtTheEnd)
{
    list.addListener(&a);
    list.addListener(&b);
    std::vector<int> nestedVisits;
    a.onCall = [&](Listener& self)
    {
        EXPECT_TRUE(list.removeListener(&self));
        EXPECT_FALSE(list.contains(&self));
        EXPECT_TRUE(list.addListener(&c)); // waits for the next notification
        // The nested round passes over a, which is marked as removed, but reaches c, which was
        // already in the list when this round began: 2, 3.
        list.notify(
            [&](Listener* listener)
            {
                nestedVisits.push_back(listener->id);
                return true;
            });
        EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1", "+2", "+3"}))
            << "removal is reported at the end";
        return true;
    };
    EXPECT_EQ(notifyAll(list), kNotifyDone);
    EXPECT_EQ(nestedVisits, (std::vector<int>{2, 3}));
    // The outer round covers the listeners present when it started, so c, added on the way, is not
    // visited until the next call.
    EXPECT_EQ(visits, (std::vector<int>{1, 2}));
    EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1", "+2", "+3", "-1"}));

    visits.clear();
    notifyAll(list);
    EXPECT_EQ(visits, (std::vector<int>{2, 3}));
}

TEST_F(ListenerLists, RemovingALaterListenerSkipsIt)
{
    for (Listener* listener : {&a, &b, &c})
        list.addListener(listener);
    // The answer of removeListener doubles as the answer of the listener: false would stop the
    // round at a and c would not be visited.
    a.onCall = [&](Listener&) { return list.removeListener(&b); };
    notifyAll(list);
    EXPECT_EQ(visits, (std::vector<int>{1, 3}));
}

TEST_F(ListenerLists, EveryoneRemovedDuringNotifyLeavesItEmpty)
{
    list.addListener(&a);
    list.addListener(&b);
    a.onCall = [&](Listener& self) { return list.removeListener(&self); };
    b.onCall = [&](Listener& self)
    {
        list.removeListener(&self);
        // Both listeners are marked but not yet purged, so isEmpty has to judge by the live ones.
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(list.notify([](Listener*) { return true; }), kNotifyDone) << "nested, nothing live";
        return true;
    };
    notifyAll(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.find(&a), list.end());
}

TEST_F(ListenerLists, RemoveAllDuringNotifyMarksAndPurgesAtTheEnd)
{
    for (Listener* listener : {&a, &b, &c})
        list.addListener(listener);
    a.onCall = [&](Listener&)
    {
        list.removeAllListeners();
        return true;
    };
    notifyAll(list);
    EXPECT_EQ(visits, (std::vector<int>{1}));
    // b and c were not visited, yet their removal is reported too, in list order and after the
    // round.
    EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1", "+2", "+3", "-1", "-2", "-3"}));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(ListenerLists, RemoveAndAddAgainDuringNotifyEndsWithOneEntryAtTheEnd)
{
    list.addListener(&a);
    list.addListener(&b);
    a.onCall = [&](Listener& self)
    {
        list.removeListener(&self);
        list.addListener(&self);
        // Swaps in a plain answer, so that the second notification below does not remove and add a
        // once more.
        a.onCall = [](Listener&) { return true; };
        return true;
    };
    notifyAll(list);
    // Adding is reported at once and the removal only at the end, so "-1" follows the second "+1"
    // although the removal was called first.
    EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1", "+2", "+1", "-1"}));
    visits.clear();
    notifyAll(list);
    EXPECT_EQ(visits, (std::vector<int>{2, 1}));
}

TEST_F(ListenerLists, DuplicatesAndStrangersAreRefusedWithoutHooks)
{
    EXPECT_TRUE(list.addListener(&a));
    EXPECT_FALSE(list.addListener(&a));
    EXPECT_FALSE(list.removeListener(&b));
    EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1"}));
    EXPECT_TRUE(list.removeListener(&a));
    EXPECT_EQ(list.hooks, (std::vector<std::string>{"+1", "-1"}));
}

TEST_F(ListenerLists, NullListenersAreSkipped)
{
    // Uses the untyped base because the hooks of RecordingList read the id through the pointer.
    ListenerListBase untyped;
    // A null entry is accepted when added; it is the notification that passes over it.
    EXPECT_TRUE(untyped.addListener(nullptr));
    int calls = 0;
    EXPECT_EQ(untyped.notify(&calls,
                             [](void* context, void*)
                             {
                                 ++*static_cast<int*>(context);
                                 return true;
                             }),
              kNotifyDone);
    EXPECT_EQ(calls, 0);
}

TEST_F(ListenerLists, CopiesKeepRemovedMarksAndMovesEmptyTheSource)
{
    list.setAllowNesting(false);
    list.addListener(&a);
    list.addListener(&b);
    ListenerList<Listener> copied;
    a.onCall = [&](Listener& self)
    {
        list.removeListener(&self);
        copied = list; // taken mid-notification: a is marked
        return true;
    };
    notifyAll(list);
    // The copy takes over the nesting setting along with the entries and their marks.
    EXPECT_FALSE(copied.allowsNesting());
    EXPECT_FALSE(copied.contains(&a));
    EXPECT_TRUE(copied.contains(&b));

    ListenerList<Listener> moved(std::move(copied));
    EXPECT_TRUE(moved.contains(&b));
    EXPECT_TRUE(copied.isEmpty());
    std::vector<int> movedVisits;
    // A visitor that returns nothing is accepted as well. The mark on a came along through copy
    // and move, so 2 is the only visit.
    moved.notify([&](Listener* listener) { movedVisits.push_back(listener->id); });
    EXPECT_EQ(movedVisits, (std::vector<int>{2}));
}

} // namespace
} // namespace Quelmarsh::Model
