/*
 * Exercises PathState, a path paired with a state word that combines a scan state with the 0x100
 * flag for partial exclusion. The first tests compare two states directly, and the same comparison
 * then orders and counts states in a CmOrderedArray. Further tests look up the state of a path
 * from its own entry or an ancestor's, and save and load a whole collection. Objects are reference
 * counted, so the helpers hand them around in Owned pointers or pass them to an owning collection.
 */
#include "media/model/pathstate.h"

#include "cm/cmorderedarray.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

// Gives up one reference instead of deleting, because other holders may still use the object.
struct Releaser
{
    template <class T>
    void operator()(T* object) const
    {
        object->release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Releaser>;

Owned<FNPath> folder(const char16* text)
{
    return Owned<FNPath>(FNPath::fromNativePath(text, kPathFolder));
}

PathState* newState(const char16* text, int32 state)
{
    // The temporary folder releases its reference when this statement ends, so the state has to
    // hold the path itself. The caller owns the returned state.
    return new PathState(folder(text)->asInterface(), state);
}

Owned<CmOrderedArray> collectionOf(std::vector<std::pair<const char16*, int32>> entries)
{
    Owned<CmOrderedArray> collection(new CmOrderedArray);
    // newState returns a reference that nobody else here gives up, so the collection must own its
    // elements and release them.
    collection->setOwnership(CmContainer::kOwned);
    for (const auto& [text, state] : entries)
        collection->add(newState(text, state));
    return collection;
}

std::u16string stateText(PathState& state)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    state.getPath()->getFullText(buffer);
    return buffer;
}

int32 compareTexts(const char16* a, const char16* b, bool probeA = false)
{
    Owned<PathState> left(newState(a, 0));
    Owned<PathState> right(newState(b, 0));
    // Only the left side becomes a probe; the right side stays an ordinary state.
    left->matchDescendants = probeA;
    return left->compare(right.get());
}

TEST(PathState, SortsFolderBeforeItsDescendantsAndIgnoresCase)
{
    EXPECT_LT(compareTexts(u"/Vol/A", u"/Vol/A/B"), 0);
    // By character code a space (0x20) and a hyphen (0x2D) come before the slash (0x2F), which
    // would put /Vol/A B between /Vol/A and /Vol/A/B. The separator has to rank below both so that
    // a folder's contents follow it directly.
    EXPECT_LT(compareTexts(u"/Vol/A/B", u"/Vol/A B"), 0);
    EXPECT_LT(compareTexts(u"/Vol/A/B", u"/Vol/A-B"), 0);
    EXPECT_GT(compareTexts(u"/Vol/A-B", u"/Vol/A/B/C"), 0);
    EXPECT_EQ(compareTexts(u"/Vol/a/b", u"/Vol/A/B"), 0);

    // A sorted collection keeps each folder's subtree together.
    auto collection = collectionOf({{u"/Vol/A B", 0}, {u"/Vol/A/B/C", 0}, {u"/Vol/A", 0}, {u"/Vol/A-B", 0}});
    std::vector<std::u16string> order;
    for (int32 i = 0; i < collection->getCount(); ++i)
        order.push_back(stateText(*static_cast<PathState*>(collection->at(i))));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"/Vol/A", u"/Vol/A/B/C", u"/Vol/A B", u"/Vol/A-B"}));
}

// With matchDescendants set, a state compares equal to paths one or two levels below its own,
// regardless of case. Its own path does not match, nor does /Vol/AB, which merely begins with the
// same letters.
TEST(PathState, ProbeMatchesStrictDescendantsOnly)
{
    EXPECT_EQ(compareTexts(u"/Vol/A", u"/Vol/A/B", true), 0);
    EXPECT_EQ(compareTexts(u"/Vol/A", u"/Vol/a/B/C", true), 0);
    EXPECT_NE(compareTexts(u"/Vol/A", u"/Vol/A", true), 0);
    EXPECT_NE(compareTexts(u"/Vol/A", u"/Vol/AB", true), 0);
    // Seen from the other side the probe still decides, with the sign turned.
    Owned<PathState> probe(newState(u"/Vol/A", 0));
    probe->matchDescendants = true;
    Owned<PathState> inside(newState(u"/Vol/A/B", 0));
    Owned<PathState> after(newState(u"/Vol/AB", 0));
    EXPECT_EQ(inside->compare(probe.get()), 0);
    EXPECT_GT(after->compare(probe.get()), 0);

    auto collection = collectionOf({{u"/Vol/A", 0}, {u"/Vol/A/B", 0}, {u"/Vol/A/C", 0}, {u"/Vol/AB", 0}});
    // The two matches are /Vol/A/B and /Vol/A/C, which stand side by side in the sorted order.
    EXPECT_EQ(collection->countEqual(probe.get()), 2);
}

// Zero can also mean that no comparison was possible, so a caller must not take it as proof that
// two paths are the same.
TEST(PathState, ComparesEqualWhenItCannotCompare)
{
    Owned<PathState> pathless(new PathState);
    Owned<PathState> other(newState(u"/Vol/A", 0));
    Owned<FNPath> notAState = folder(u"/Vol/A");
    EXPECT_EQ(pathless->compare(other.get()), 0);
    EXPECT_EQ(other->compare(notAState.get()), 0);
    EXPECT_EQ(other->compare(nullptr), 0);
}

TEST(PathState, ScanStateKeepsFlagUnlessExcluded)
{
    // 0x103 is the flag 0x100 plus the scan state 3.
    Owned<PathState> state(newState(u"/Vol/A", 0x103));
    EXPECT_EQ(state->getState(), 3);
    EXPECT_TRUE(state->isPartiallyExcluded());
    state->setScanState(2);
    EXPECT_EQ(state->getRawState(), 0x102);
    // Scan state 4 drops the flag, where 2 kept it. The flag can still be added afterwards, so
    // 0x104 is a word that lookupState has to handle.
    state->setScanState(4);
    EXPECT_EQ(state->getRawState(), 4);
    state->setPartiallyExcluded(true);
    EXPECT_EQ(state->getRawState(), 0x104);
    state->setPartiallyExcluded(false);
    EXPECT_EQ(state->getRawState(), 4);
}

TEST(PathState, LooksUpOwnEntryThenNearestAncestor)
{
    struct Case
    {
        std::vector<std::pair<const char16*, int32>> entries;
        int32 expected;
        bool flag;
    };
    // The searched path is /Vol/A/B/C. An ancestor with the flag answers 4 whatever its scan
    // state, so 0x102 on /Vol/A gives 4 and not 2. The path's own entry 0x103 gives 3 and reports
    // the flag. Of two ancestors the nearer one wins, and names that only share leading letters
    // give -1.
    const Case cases[] = {
        {{{u"/Vol/A", 2}}, 2, false},
        {{{u"/Vol/A", 0x102}}, 4, false},
        {{{u"/Vol/A", 0x104}}, 4, false},
        {{{u"/Vol/A", 2}, {u"/Vol/A/B", 3}}, 3, false},
        {{{u"/Vol/A", 2}, {u"/Vol/A/B/C", 0x103}}, 3, true},
        {{{u"/Vol/AB", 2}, {u"/Vol/A/B/CD", 2}}, -1, false},
        {{}, -1, false},
    };
    Owned<FNPath> searched = folder(u"/Vol/A/B/C");
    for (const Case& c : cases)
    {
        auto collection = collectionOf(c.entries);
        // Starting from the opposite value proves that lookupState writes the flag in every case,
        // including those that return -1.
        bool flag = !c.flag;
        EXPECT_EQ(PathState::lookupState(*collection, searched->asInterface(), &flag), c.expected);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(PathState, SavedCollectionLoadsBackAndDropsPathlessStates)
{
    auto collection = collectionOf({{u"/Vol/A", 0x103}, {u"/Vol/B/c", 4}});
    collection->add(new PathState); // no path: nothing to look up by
    collection->add(newState(u"/Vol/C", 2));

    Owned<FMemoryStream> stream(PathState::saveCollection(collection.get()));
    stream->rewind();
    Owned<CmOrderedArray> loaded(PathState::loadCollection(stream.get()));
    ASSERT_EQ(loaded->getCount(), 3);
    const std::pair<std::u16string, int32> expected[] = {
        {u"/Vol/A", 0x103}, {u"/Vol/B/c", 4}, {u"/Vol/C", 2}};
    for (int32 i = 0; i < 3; ++i)
    {
        auto* state = static_cast<PathState*>(loaded->at(i));
        EXPECT_EQ(stateText(*state), expected[i].first);
        EXPECT_EQ(state->getRawState(), expected[i].second);
    }
    // Releasing the loaded collection must also release the states that loading created.
    EXPECT_EQ(loaded->getOwnership(), CmContainer::kOwned);
}

TEST(PathState, AnswersItsInterfacesAndCopiesShareThePath)
{
    Owned<PathState> state(newState(u"/Vol/A", 0x102));
    void* object = nullptr;
    ASSERT_EQ(state->queryInterface(IPathStateRaw::iid, &object), kResultOk);
    EXPECT_EQ(static_cast<IPathStateRaw*>(object)->getRawState(), 0x102);
    static_cast<IPathStateRaw*>(object)->release();
    ASSERT_EQ(state->queryInterface(IPathState::iid, &object), kResultOk);
    EXPECT_EQ(static_cast<IPathState*>(object)->getState(), 2);
    // A successful queryInterface adds a reference, which is given back through the interface
    // pointer it returned.
    static_cast<IPathState*>(object)->release();
    EXPECT_EQ(state->queryInterface(IPathState::iid, nullptr), kInvalidArgument);

    Owned<PathState> copy(state->clone());
    // The clone points to the same native path object; the path is not duplicated.
    EXPECT_EQ(copy->getNativePath(), state->getNativePath());
    EXPECT_TRUE(state->isTypeOf("CmObject", true));
    EXPECT_STREQ(state->isA(), "QmMedia::MediaService::PathState");
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
