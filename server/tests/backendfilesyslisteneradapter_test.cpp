/*
 * Checks that the adapter passes file system changes on to the function it was built with, and
 * that its reference count decides how long that function and whatever it captured stay alive.
 */
#include "server/backendfilesyslisteneradapter.h"

#include "framework/filesystem/paths/ipath.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

using QmMedia::FileSysChange;
using QmMedia::IFileSysListener;

TEST(BackendFileSysListenerAdapterTest, HandsEveryChangeToItsCallbackThroughTheListenerView)
{
    std::vector<FileSysChange> seen;
    auto* adapter = new BackendFileSysListenerAdapter(1001, [&seen](const FileSysChange& change)
                                                      { seen.push_back(change); });
    EXPECT_EQ(adapter->getClientId(), 1001u);

    IFileSysListener* listener = nullptr;
    ASSERT_EQ(adapter->queryInterface(IFileSysListener::iid, reinterpret_cast<void**>(&listener)), kResultOk);
    // These two addresses point to no object. The adapter may hand them on but not follow them,
    // and the test only compares them.
    auto* path = reinterpret_cast<IPath*>(0x10);
    auto* watched = reinterpret_cast<IPath*>(0x20);
    listener->onFileSysChange({path, nullptr, watched, FileSysChange::kAdded});
    listener->onFileSysChange({path, watched, watched, FileSysChange::kMoved});
    listener->release();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, FileSysChange::kAdded);
    EXPECT_EQ(seen[0].path, path);
    EXPECT_EQ(seen[0].watchedPath, watched);
    EXPECT_EQ(seen[1].kind, FileSysChange::kMoved);
    EXPECT_EQ(seen[1].oldPath, watched);
    // The reference from the query was given back above, so this one is the creation's and the
    // count reaches 0.
    EXPECT_EQ(adapter->release(), 0u);
}

TEST(BackendFileSysListenerAdapterTest, AnswersItsTwoIdsOnlyAndDropsTheCallbackAtTheLastRelease)
{
    auto held = std::make_shared<int>(0);
    auto* adapter = new BackendFileSysListenerAdapter(7, [held](const FileSysChange&) {});
    // One owner is the local, the other the copy captured by the function inside the adapter.
    EXPECT_EQ(held.use_count(), 2);

    void* view = nullptr;
    EXPECT_EQ(adapter->queryInterface(FUnknown::iid, &view), kResultOk);
    EXPECT_EQ(view, static_cast<IFileSysListener*>(adapter));
    EXPECT_EQ(adapter->queryInterface(IPath::iid, &view), kNoInterface);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(adapter->queryInterface(IFileSysListener::iid, nullptr), kInvalidArgument);
    // One reference comes from the creation and one from the FUnknown query; the two refused
    // queries added none.
    EXPECT_EQ(adapter->referenceCount(), 2);

    adapter->release();
    EXPECT_EQ(adapter->release(), 0u);
    // The captured copy went with the adapter, which leaves the local as the one owner.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(BackendFileSysListenerAdapterTest, WithoutACallbackAChangeIsDropped)
{
    auto* adapter = new BackendFileSysListenerAdapter(7, {});
    EXPECT_NO_THROW(adapter->onFileSysChange({nullptr, nullptr, nullptr, FileSysChange::kRemoved}));
    adapter->release();
}

} // namespace
} // namespace Quelmarsh::Zentrome
