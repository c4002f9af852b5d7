/*
 * Checks a monitor that does nothing, reached through the one instance its process shares:
 * yes-or-no calls answer false, interface queries hand out counted references to the same object,
 * and the instance is made on demand and dropped on request. Callers of shared() borrow the
 * pointer, so the cases release just what queryInterface or addRef gave them. The instance
 * outlives a case, so the last case first drops what an earlier one may have left.
 */
#include "client/facade/emptyfilesysmonitor.h"

#include "base/fobject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace EmptyFileSysMonitorTest
{
namespace
{

TEST(EmptyFileSysMonitor, WatchesNothingAndExcludesNoPath)
{
    IFileSysMonitor* monitor = EmptyFileSysMonitor::shared();
    ASSERT_NE(nullptr, monitor);
    monitor->watchPath(nullptr);
    monitor->addExcludeFilter(nullptr);
    EXPECT_FALSE(monitor->registerPath(nullptr, nullptr, 1));
    EXPECT_FALSE(monitor->removeRegistry(nullptr, nullptr));
    EXPECT_FALSE(monitor->containsExcludeFilter(nullptr));
    for (const char16* path : {u"/", u"/Users/someone/Music", u"", static_cast<const char16*>(nullptr)})
        EXPECT_FALSE(monitor->isPathExcluded(path));
    monitor->removeExcludeFilter(nullptr);
    monitor->unWatchPath(nullptr);
}

// The monitor's own interface first, the Cm object's ids after it.
TEST(EmptyFileSysMonitor, AnswersItsInterfaceAndThoseOfACmObject)
{
    IFileSysMonitor* monitor = EmptyFileSysMonitor::shared();

    void* object = nullptr;
    ASSERT_EQ(kResultOk, monitor->queryInterface(IFileSysMonitor::iid, &object));
    EXPECT_EQ(monitor, object);
    // One reference is left, the process's own: shared() added none, and the query's has just
    // gone.
    EXPECT_EQ(1u, monitor->release());

    ASSERT_EQ(kResultOk, monitor->queryInterface(FObject::iid(), &object));
    auto* asObject = static_cast<FObject*>(static_cast<IDependent*>(object));
    EXPECT_STREQ("EmptyFileSysMonitor", asObject->isA());
    EXPECT_TRUE(asObject->isTypeOf("CmObject"));
    EXPECT_EQ(1u, asObject->release());

    // Starts as non-null, so that the null checked below can come only from the failed query.
    object = &object;
    EXPECT_EQ(kNoInterface, monitor->queryInterface(FUID{1, 2, 3, 4}, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(kInvalidArgument, monitor->queryInterface(IFileSysMonitor::iid, nullptr));
}

// Two first callers on two threads get the same monitor; letting the process's
// reference go leaves the monitor to whoever still holds one, and the next caller gets
// a new one.
TEST(EmptyFileSysMonitor, IsMadeOnceAndLetGoAtUnload)
{
    EmptyFileSysMonitor::releaseShared();
    std::vector<IFileSysMonitor*> seen(4, nullptr);
    std::vector<std::thread> callers;
    // Each thread writes its own slot and the vector keeps its size, so the slots need no lock.
    for (auto& slot : seen)
        callers.emplace_back([&slot] { slot = EmptyFileSysMonitor::shared(); });
    for (auto& caller : callers)
        caller.join();
    for (IFileSysMonitor* monitor : seen)
        EXPECT_EQ(seen.front(), monitor);

    IFileSysMonitor* old = seen.front();
    // Without this reference the pointer would dangle after releaseShared(); the 0 below shows
    // that nobody else held one.
    old->addRef();
    EmptyFileSysMonitor::releaseShared();
    EXPECT_EQ(0u, old->release());

    IFileSysMonitor* renewed = EmptyFileSysMonitor::shared();
    ASSERT_NE(nullptr, renewed);
    EXPECT_FALSE(renewed->isPathExcluded(u"/"));
    EmptyFileSysMonitor::releaseShared();
    EmptyFileSysMonitor::releaseShared();
}

} // namespace
} // namespace EmptyFileSysMonitorTest
} // namespace Quelmarsh::QmMedia
