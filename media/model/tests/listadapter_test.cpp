/*
 * Pins down how a ListAdapter finds its elements and how many references it and DataBaseChangeItem
 * hold. Change items and path states match by identity, paths by their text without case, and
 * media by their file paths. Objects start with one reference from new or a create function, so
 * the expected counts are that one plus one for each holder. The tests release what they created
 * by hand, and the counts checked after a list or item is gone show that it let go of its
 * elements.
 */
#include "media/model/listadapter.h"

#include "framework/filesystem/paths/fnpath.h"
#include "media/model/databasechangeitem.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/medialist.h"
#include "media/model/pathstateentry.h"
#include "media/model/proxymedium.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia
{
namespace
{

// The list goes from first, second, first, null to second, first, null: one removal takes one
// occurrence, and the later elements move down.
TEST(ListAdapter, RemovesTheFirstEqualElementOnly)
{
    auto* list = new ListAdapter<IFileSystemChangeItem>;
    auto* first = new FileSystemChangeItem;
    auto* second = new FileSystemChangeItem;
    list->addItem(first);
    list->addItem(second);
    list->addItem(first);
    // A null is an element like the others: it counts in the size and can be found by indexOf.
    list->addItem(nullptr);
    EXPECT_EQ(list->size(), 4);
    // One reference from new and one for each of the two places in the list; the removal below
    // brings it to 2.
    EXPECT_EQ(first->referenceCount(), 3);

    EXPECT_TRUE(list->removeItem(first));
    EXPECT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(0), second);
    EXPECT_EQ(list->indexOf(first), 1);
    EXPECT_EQ(list->indexOf(nullptr), 2);
    EXPECT_EQ(first->referenceCount(), 2);

    // The last release of the list releases what it still holds.
    list->release();
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->referenceCount(), 1);
    first->release();
    second->release();
}

TEST(ListAdapter, PathsMatchByTextWithoutCaseStatesByIdentity)
{
    FNPath* listed = FNPath::fromNativePath(u"/Vol/Drums", kPathFolder);
    FNPath* otherCase = FNPath::fromNativePath(u"/vol/DRUMS", kPathFolder);
    auto* paths = new ListAdapter<IPath>;
    paths->addItem(listed->asInterface());
    // The path asked for is another object, and its text differs in case only, so a match at 0
    // cannot come from identity.
    EXPECT_EQ(paths->indexOf(otherCase->asInterface()), 0);
    EXPECT_TRUE(paths->removeItem(otherCase->asInterface()));
    EXPECT_EQ(paths->size(), 0);

    auto* state = new MediaIO::PathStateEntry(2, listed->asInterface());
    // Same number and same path as state, yet a different object. The failed removal below shows
    // that the contents do not count for path states.
    auto* sameText = new MediaIO::PathStateEntry(2, listed->asInterface());
    auto* states = new ListAdapter<IPathState>;
    states->addItem(state);
    EXPECT_FALSE(states->removeItem(sameText));
    EXPECT_TRUE(states->removeItem(state));

    for (FUnknown* object : std::initializer_list<FUnknown*>{paths, states, state, sameText})
        object->release();
    otherCase->release();
    // The path list and both entries are gone by now, so a count of 1 shows that none of them kept
    // a reference to the path.
    EXPECT_EQ(listed->getRefCount(), 1);
    listed->release();
}

TEST(ListAdapter, MediaMatchByTheirFilePaths)
{
    auto proxyAt = [](const char16* text)
    {
        FNPath* path = FNPath::fromNativePath(text, kPathFile);
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr);
        path->release();
        return proxy;
    };
    QmMedia::ProxyMedium* listed = proxyAt(u"/Vol/Loops/a.wav");
    QmMedia::ProxyMedium* sameFile = proxyAt(u"/vol/loops/A.wav");
    QmMedia::ProxyMedium* pathless = QmMedia::ProxyMedium::create();
    auto* media = new ListAdapter<IMedium>;
    media->addItem(listed);
    media->addItem(pathless);
    // sameFile was never added; it is found at 0 because its path equals that of listed apart from
    // case.
    EXPECT_EQ(media->indexOf(sameFile), 0);
    EXPECT_EQ(media->indexOf(pathless), 1);
    QmMedia::ProxyMedium* otherPathless = QmMedia::ProxyMedium::create();
    // Two media without a path do not match each other. If missing paths counted as equal, this
    // would answer 1, the place of pathless.
    EXPECT_EQ(media->indexOf(otherPathless), -1);
    for (FUnknown* object : std::initializer_list<FUnknown*>{
             static_cast<IMedium*>(listed), static_cast<IMedium*>(sameFile), static_cast<IMedium*>(pathless),
             static_cast<IMedium*>(otherPathless), media})
        object->release();
}

TEST(DataBaseChangeItem, HoldsOneReferencePerMember)
{
    QmMedia::ProxyMedium* medium = QmMedia::ProxyMedium::create();
    auto* item = new DataBaseChangeItem;
    item->setMedium(medium);
    // Setting the same medium again must leave the count as it was: 2 is one from create and one
    // held by the item.
    item->setMedium(medium);
    EXPECT_EQ(medium->referenceCount(), 2);
    void* second = nullptr;
    ASSERT_EQ(item->queryInterface(IDataBaseChangeItem2::iid, &second), kResultOk);
    // The second interface works on the same member, so null set through it drops the reference
    // that the first interface's setter took.
    static_cast<IDataBaseChangeItem2*>(second)->setMedium(nullptr);
    // Gives back the reference that queryInterface added, or the item would outlive its release
    // below.
    static_cast<IDataBaseChangeItem2*>(second)->release();
    EXPECT_EQ(medium->referenceCount(), 1);
    item->setMedium(medium);
    item->release();
    EXPECT_EQ(medium->referenceCount(), 1);
    medium->release();
}

TEST(ListAdapter, AnswersItsListInterfaceOnly)
{
    auto* list = new ListAdapter<IPathState>;
    // With no place to put the answer the call fails even for the right interface, and it must not
    // add a reference, as the next line checks.
    EXPECT_EQ(list->queryInterface(ITList<IPathState>::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(list->referenceCount(), 1);
    void* object = nullptr;
    ASSERT_EQ(list->queryInterface(ITList<IPathState>::iid, &object), kResultOk);
    EXPECT_EQ(object, static_cast<ITList<IPathState>*>(list));
    EXPECT_EQ(list->referenceCount(), 2);
    EXPECT_EQ(list->queryInterface(ITList<IPath>::iid, &object), kNoInterface);
    // object still held the list's address from the successful query, so null here shows that a
    // failed query clears it.
    EXPECT_EQ(object, nullptr);
    // Two references are open, one from new and one from the successful query. Both are released
    // through list because object has been cleared.
    list->release();
    list->release();
}

} // namespace
} // namespace Quelmarsh::QmMedia
