#include "client/facade/plugin.h"
#include "client/tests/clientworld.h"
#include "client/tests/scriptedserver.h"
#include "media/model/ivarnholdattributerecords.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdobserver.h"
#include "remote/endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace PluginTest
{
namespace
{

IPtr<Plugin> newPlugin()
{
    return owned(static_cast<Plugin*>(static_cast<IPluginBase*>(Plugin::create(nullptr))));
}

// The media library with the reference the query added; null and the result when refused.
IPtr<QmMedia::IVarnhold> libraryOf(Plugin& plugin, tresult* result = nullptr)
{
    void* object = &object;
    const tresult answer = plugin.queryInterface(QmMedia::IVarnhold::iid, &object);
    if (result) *result = answer;
    return owned(static_cast<QmMedia::IVarnhold*>(object));
}

// The facade answers for its attribute records; the fallback does not.
bool isFacade(QmMedia::IVarnhold* library)
{
    return bool(owned(queryInterfaceOf<QmMedia::IVarnholdAttributeRecords>(library)));
}

// Counts of the plug-in table: no server is asked.
TEST(PluginObject, UninitialisedItAnswersForItselfButGivesNoMediaLibrary)
{
    IPtr<Plugin> plugin = newPlugin();
    tresult result = kResultOk;
    EXPECT_EQ(nullptr, libraryOf(*plugin, &result).get());
    EXPECT_EQ(kNoInterface, result);
    EXPECT_EQ(nullptr, plugin->getVarnhold());

    for (const FUID& id : {IPluginBase::iid, FUnknown::iid, IDependent::iid})
    {
        void* object = nullptr;
        EXPECT_EQ(kResultOk, plugin->queryInterface(id, &object));
        ASSERT_NE(nullptr, object);
        static_cast<FUnknown*>(object)->release();
    }
    EXPECT_STREQ("FObject", plugin->isA());
    EXPECT_EQ(kInvalidArgument, plugin->queryInterface(IPluginBase::iid, nullptr));
}

TEST(PluginObject, TerminateAnswersOneWhileAnyInstanceOfTheProcessIsLive)
{
    IPtr<Plugin> first = newPlugin();
    IPtr<Plugin> second = newPlugin();
    EXPECT_EQ(first->instanceNumber() + 1, second->instanceNumber());
    ASSERT_EQ(kResultOk, first->initialize(nullptr));
    ASSERT_EQ(kResultOk, second->initialize(nullptr));
    EXPECT_EQ(kResultFalse, first->terminate()) << "the second is still live";
    EXPECT_EQ(kResultOk, second->terminate());
    // A terminate too many is not counted: the instance does not come back to life.
    EXPECT_EQ(kResultOk, first->terminate());
    EXPECT_EQ(nullptr, first->getVarnhold());
}

// No service is registered: the facade cannot connect and the fallback stands in at
// once; after terminate and a new initialize the next request tries again.
class PluginWithoutServer : public Testing::ClientWorld
{
};

TEST_F(PluginWithoutServer, HandsOutTheFallbackAndTriesAgainAfterTerminate)
{
    IPtr<Plugin> plugin = newPlugin();
    ASSERT_EQ(kResultOk, plugin->initialize(host.context()));
    IPtr<QmMedia::IVarnhold> fallback = libraryOf(*plugin);
    ASSERT_NE(nullptr, fallback.get());
    EXPECT_FALSE(fallback->initialState());
    EXPECT_EQ(fallback.get(), libraryOf(*plugin).get()) << "the fallback stays until terminate";
    ASSERT_EQ(1u, host.dialogRequests().size());
    EXPECT_EQ(u"Service \"zentrome 0_9_3\" not registered.", host.dialogRequests()[0].text);

    EXPECT_EQ(kResultOk, plugin->terminate());
    EXPECT_EQ(nullptr, plugin->getVarnhold());
    ASSERT_EQ(kResultOk, plugin->initialize(host.context()));
    IPtr<QmMedia::IVarnhold> again = libraryOf(*plugin);
    ASSERT_NE(nullptr, again.get());
    EXPECT_FALSE(again->initialState());
    EXPECT_EQ(2u, host.dialogRequests().size()) << "a second try, a second alert";
    EXPECT_EQ(kResultOk, plugin->terminate());
}

// A registry world that names this process as the running server, and the scripted
// backend at the user's media-service address: facades take the real way in.
class PluginOnUserAddress : public Testing::ClientWorld
{
protected:
    PluginOnUserAddress()
    {
        Client::setTimeUnitsForTests(10, 200);
        Testing::registerThisProcessAsTheRunningServer();
    }
    ~PluginOnUserAddress() override { Client::setTimeUnitsForTests(1000, 1000); }

    // The calls the backend saw that begin with the text.
    size_t callsStarting(const std::string& prefix)
    {
        const auto made = server.backend().calls.list();
        return size_t(std::count_if(made.begin(), made.end(),
                                    [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    const Testing::ClearedPath address{Testing::userAddressFile()};
    Testing::ScriptedServer server{std::string(Zentrome::makeServiceEndpointUrl())};
};

TEST_F(PluginOnUserAddress, InitialisedTwiceItKeepsItsFacadeUntilTheSecondTerminate)
{
    IPtr<Plugin> plugin = newPlugin();
    ASSERT_EQ(kResultOk, plugin->initialize(host.context()));
    ASSERT_EQ(kResultOk, plugin->initialize(host.context()));
    IPtr<QmMedia::IVarnhold> library = libraryOf(*plugin);
    ASSERT_NE(nullptr, library.get());
    EXPECT_TRUE(isFacade(library)) << "the facade, not the fallback";
    EXPECT_EQ(library.get(), libraryOf(*plugin).get());
    Testing::TerminationObserver observer;
    library->addObserver(&observer, "test");

    EXPECT_EQ(kResultFalse, plugin->terminate());
    EXPECT_EQ(library.get(), libraryOf(*plugin).get()) << "still live after one of two";
    EXPECT_EQ(0, observer.terminations.load());
    EXPECT_EQ(0u, callsStarting("terminate("));

    EXPECT_EQ(kResultOk, plugin->terminate());
    EXPECT_EQ(1, observer.terminations.load());
    EXPECT_EQ(1u, callsStarting("terminate("));
    tresult result = kResultOk;
    EXPECT_EQ(nullptr, libraryOf(*plugin, &result).get());
    EXPECT_EQ(kNoInterface, result);
}

TEST_F(PluginOnUserAddress, TwoThreadsAskingAtOnceGetTheOneFacade)
{
    IPtr<Plugin> plugin = newPlugin();
    ASSERT_EQ(kResultOk, plugin->initialize(host.context()));
    QmMedia::IVarnhold* seen[2] = {};
    std::thread other([&] { seen[1] = plugin->getVarnhold(); });
    seen[0] = plugin->getVarnhold();
    other.join();
    ASSERT_NE(nullptr, seen[0]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(isFacade(seen[0]));
    // Each connection binds one service object of its own.
    EXPECT_EQ(1u, callsStarting("connectClient(") - callsStarting("connectClient(0)"))
        << testing::PrintToString(server.backend().calls.list());
    EXPECT_EQ(kResultOk, plugin->terminate());
}

} // namespace
} // namespace PluginTest
} // namespace Quelmarsh::Obrinet
