/*
 * Exercises a registry that ties listener pointers to folders and counts the registrations of each
 * listener. The tests add pairs, take them away one at a time or all at once, and after each step
 * ask who still listens. A removal answers two separate questions: whether a pair was taken, and
 * whether the listener has none left. Folders go in as path objects but are removed and looked up
 * by text, with case.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listenerregistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace ListenerRegistryTest
{
namespace
{

// Empty because the tests use nothing but the addresses of the listeners.
struct Listener
{
};

IPtr<FNPath> folder(const std::string& text)
{
    return owned(FNPath::newFolderFromUtf8(text));
}

std::vector<std::string> textsOf(const std::vector<IPtr<FNPath>>& paths)
{
    std::vector<std::string> texts;
    for (const auto& path : paths)
        texts.push_back(path->toUtf8String());
    return texts;
}

// Each registration is one pair and one count: a listener registered twice for a folder
// still listens after one removal, and its entry goes with the second.
TEST(ListenerRegistry, EveryRemovalTakesOnePairAndOneCount)
{
    ListenerRegistry<Listener> registry;
    Listener first, second;
    registry.add(&first, folder("/Vol/A"), 1);
    registry.add(&first, folder("/Vol/A"), 1);
    registry.add(&second, folder("/Vol/A"), 1);

    // first holds two registrations for the folder and this takes one, so removed is true and
    // noneLeft is false.
    ListenerRemoval removal = registry.remove(&first, "/Vol/A");
    EXPECT_TRUE(removal.removed);
    EXPECT_FALSE(removal.noneLeft);
    EXPECT_TRUE(registry.isRegistered(&first));
    // The answer comes in the order of the addresses. Two local variables have no fixed order in
    // memory, so min and max build the expected list. first appears once, for the one pair it has
    // left.
    EXPECT_EQ((std::vector<Listener*>{std::min(&first, &second), std::max(&first, &second)}),
              registry.listenersOf("/Vol/A"));

    removal = registry.remove(&first, "/Vol/A");
    EXPECT_TRUE(removal.removed);
    EXPECT_TRUE(removal.noneLeft);
    EXPECT_FALSE(registry.isRegistered(&first));
    EXPECT_EQ(std::vector<Listener*>{&second}, registry.listenersOf("/Vol/A"));
}

// Removing what a listener never registered changes nothing and says so; texts compare
// with case.
TEST(ListenerRegistry, RemovingAnUnheldPathChangesNothing)
{
    ListenerRegistry<Listener> registry;
    Listener listener, stranger;
    registry.add(&listener, folder("/Vol/A"), 1);

    const ListenerRemoval other = registry.remove(&listener, "/Vol/a");
    EXPECT_FALSE(other.removed);
    // False because the listener still holds "/Vol/A"; the failed removal of "/Vol/a" did not
    // touch its count.
    EXPECT_FALSE(other.noneLeft);
    EXPECT_TRUE(registry.isRegistered(&listener));

    const ListenerRemoval unknown = registry.remove(&stranger, "/Vol/A");
    EXPECT_FALSE(unknown.removed);
    // noneLeft describes the state after the call, not its effect: a listener that was never added
    // also has none left. A caller that wants to act on the last removal has to look at removed as
    // well.
    EXPECT_TRUE(unknown.noneLeft);
    EXPECT_EQ(std::vector<Listener*>{&listener}, registry.listenersOf("/Vol/A"));
}

TEST(ListenerRegistry, RemoveAllAnswersEveryRegistrationInOrder)
{
    ListenerRegistry<Listener> registry;
    Listener listener;
    registry.add(&listener, folder("/Vol/B"), 1);
    registry.add(&listener, folder("/Vol/A"), 1);
    registry.add(&listener, folder("/Vol/B"), 1);

    // The paths come back in the order they were added, neither sorted nor merged, so "/Vol/B"
    // appears twice for its two registrations.
    EXPECT_EQ((std::vector<std::string>{"/Vol/B", "/Vol/A", "/Vol/B"}),
              textsOf(registry.removeAll(&listener)));
    EXPECT_FALSE(registry.isRegistered(&listener));
    EXPECT_TRUE(registry.listenersOf("/Vol/B").empty());
    // A second call finds nothing and answers an empty list.
    EXPECT_TRUE(registry.removeAll(&listener).empty());
}

} // namespace
} // namespace ListenerRegistryTest
} // namespace Quelmarsh::QmMedia::MediaService
