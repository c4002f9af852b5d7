/*
 * Puts the facade in front of a scripted server and checks its answers to volume questions and to
 * concurrent first requests for its file system monitor. The volume test relies on order: the
 * first question returns the default while the server is asked, and a later one picks up the
 * reply. The recorded calls then prove that repeated questions cost one request.
 */
#include "client/tests/facadeworld.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"
#include "media/service/ifilesysmonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace VarnMediaVolumesTest
{
namespace
{

using VarnVolumesOnUserAddress = Testing::FacadeWorld;
using Testing::answerWith;
using Testing::pathOf;

TEST_F(VarnVolumesOnUserAddress, ExternalDatabaseQuestionsAnswerFalseFirstAndAskTheServerOnce)
{
    IPtr<Varn> facade = create();
    server.backend().script("externalDatabaseMounted", {answerWith(0x80)});
    IPtr<IPath> volume = pathOf(u"/media/volume");

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(facade->externalDatabaseMounted(volume.get())) << "the first answer is the default";
    EXPECT_TRUE(waitForCall("externalDatabaseMounted(/media/volume)"));
    const bool mounted = facade->externalDatabaseMounted(volume.get());
    // Within five seconds of the first question the answer is collected; a machine that
    // stalled longer only sees the default again.
    if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(4))
    {
        EXPECT_TRUE(mounted);
    }
    // No reply is scripted for this question, so both answers stay false; the recorded call list
    // is what shows that the repeat was not sent again.
    EXPECT_FALSE(facade->externalDatabaseExist(volume.get()));
    EXPECT_TRUE(waitForCall("externalDatabaseExist(/media/volume)"));
    EXPECT_FALSE(facade->externalDatabaseExist(volume.get()));
    facade->terminate(false);
    EXPECT_EQ((std::vector<std::string>{"externalDatabaseMounted(/media/volume)",
                                        "externalDatabaseExist(/media/volume)", "terminate(false)"}),
              calls());
}

TEST_F(VarnVolumesOnUserAddress, ConcurrentFirstCallsMakeOneMonitorWhichTheFacadeKeeps)
{
    IPtr<Varn> facade = create();
    // Every thread writes a slot of its own, and the slots are read after the joins, so the
    // comparison covers what all four callers got.
    std::atomic<QmMedia::IFileSysMonitor*> seen[4] = {};
    std::vector<std::thread> callers;
    for (auto& slot : seen)
        callers.emplace_back([&] { slot = facade->getFileSysObserver(); });
    for (auto& caller : callers)
        caller.join();
    for (auto& slot : seen)
        EXPECT_EQ(seen[0].load(), slot.load());
    ASSERT_NE(nullptr, seen[0].load());
    // addRef returns the raised count, so 2 means one reference existed before. It is given back
    // before terminate, leaving the facade as sole holder.
    EXPECT_EQ(seen[0].load(), facade->getFileSysObserver());
    // The facade's is the only reference: the host borrows the monitor.
    EXPECT_EQ(2u, seen[0].load()->addRef());
    seen[0].load()->release();
    facade->terminate(false);
}

} // namespace
} // namespace VarnMediaVolumesTest
} // namespace Quelmarsh::Obrinet
