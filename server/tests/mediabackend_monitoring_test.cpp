#include "server/mediabackend.h"

#include "framework/services/eventqueueworker.h"
#include "media/service/ivarnholdprivate.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/varnholdinstance.h"
#include "server/clientcontentsetup.h"
#include "server/tests/observerworld.h"
#include "server/varnholdstate.h"
#include "server/zentromedefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Quelmarsh::Zentrome::MonitoringTests
{
namespace
{

using Testing::ObserverWorld;

constexpr uint64 kStall = MessageQueue::kStallTimeoutMs;

std::vector<std::string> startingWith(const std::vector<std::string>& texts, const char* prefix)
{
    std::vector<std::string> kept;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(kept),
                 [prefix](const std::string& text) { return text.starts_with(prefix); });
    return kept;
}

bool claimedForReplay(uint64 clientId)
{
    const ClientContentSetup::ClientRecords claimed = ClientContentSetup::clientsToProcess();
    return std::any_of(claimed.begin(), claimed.end(),
                       [clientId](const auto& entry) { return entry.first == clientId; });
}

std::string versionText(const ZentromeDefaults& defaults)
{
    String version = defaults.version();
    version.toMultiByte(kCP_Utf8);
    return version.text8() ? version.text8() : "";
}

TEST_F(ObserverWorld, APassReloadsTheDefaultsOnlyWhenTheirFileIsNewer)
{
    ZentromeDefaults& defaults = ZentromeDefaults::instance();
    auto* written = new ZentromeDefaults;
    written->setVersion(String("9.9"));
    ASSERT_TRUE(written->save());
    written->release();

    backend->performMonitoringTasks();
    EXPECT_EQ(versionText(defaults), "9.9");
    defaults.setVersion(String("kept"));
    backend->performMonitoringTasks();
    EXPECT_EQ(versionText(defaults), "kept") << "the file is not newer than the one loaded";
}

TEST_F(ObserverWorld, AClientSilentInItsFactorySetUpHasItsContentInitialisationEndedForIt)
{
    takeClock();
    backend->connectClient(1001);
    backend->onContentInitStart(1001);
    backend->connectClient(1002);
    backend->getMessage(1001);
    now += kStall - 1;
    backend->getMessage(1002);
    lines.takeTexts();

    backend->performMonitoringTasks();
    EXPECT_STREQ(backend->clientState(1001)->name(), "FactorySetup") << "one millisecond short";

    now += 1;
    backend->performMonitoringTasks();
    EXPECT_EQ(startingWith(lines.takeTexts(), "MediaBackend::"),
              std::vector<std::string>{
                  "MediaBackend::performMonitoringTasks: clientId={1001} State: FactorySetup\n"});
    EXPECT_STREQ(backend->clientState(1001)->name(), "UserRuntime");
    EXPECT_TRUE(claimedForReplay(1001)) << "its record counts the initialisation as ended";
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002})) << "1002 is not stalled";

    backend->performMonitoringTasks();
    EXPECT_TRUE(startingWith(lines.takeTexts(), "MediaBackend::").empty())
        << "no longer in its factory set-up";
    EXPECT_TRUE(lastClientCalls.empty());
}

TEST_F(ObserverWorld, StalledClientsGoOnlyAllTogetherAndGoAsTerminatedClientsGo)
{
    backend->initialize();
    takeClock();
    backend->connectClient(1001);
    backend->connectClient(1002);
    backend->getMessage(1001);
    backend->getMessage(1002);
    ScanArgs lookup;
    lookup.mediaReceiverID = 9;
    backend->triggerLookupAndScan(1001, lookup);
    const auto events = recordEvents(1001);
    ScanArgs poll; // not asked before the drop: an answer of a finished query would remove it
    poll.mediaReceiverID = 9;

    // One of two recorded clients stalled: nobody goes.
    now += kStall / 2;
    backend->getMessage(1002);
    now += kStall / 2;
    backend->terminateStalledClients();
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002}));

    now += kStall;
    lines.takeTexts();
    backend->performMonitoringTasks();
    EXPECT_EQ(startingWith(lines.takeTexts(), "MediaBackend::terminateStalledClients"),
              (std::vector<std::string>{"MediaBackend::terminateStalledClients removing (clientId=1001)\n",
                                        "MediaBackend::terminateStalledClients removing (clientId=1002)\n"}));
    EXPECT_TRUE(ClientContentSetup::clientIds().empty());
    EXPECT_EQ(events->events(), std::vector<std::string>{"terminate"});
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false});
    EXPECT_EQ(backend->getResults(1001, poll).flags, 1) << "its query went with it, running or done";

    // Forgotten by the queue: the next pass finds nobody stalled and reports nothing.
    backend->performMonitoringTasks();
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false});

    // Its slot is free for the next client.
    QmMedia::MediaService::FileSystemCache* cache =
        QmMedia::VarnholdInstance::getPrivate()->getFileSystemCache();
    ASSERT_NE(cache, nullptr);
    backend->connectClient(1300);
    backend->addClient(1300, 7);
    EXPECT_TRUE(cache->getClientEntry((uint64(1) << 56) | 7));
}

// A killed host never terminates its client. Every second pass has the registry drop the
// records of ended hosts and count the running ones; when none runs, the clients that
// have also gone silent go as terminated clients go, and the count-down starts, as it
// does when a host ended before it connected.
TEST_F(ObserverWorld, ClientsGoWhenNoRegisteredHostRunsAndTheyAreSilent)
{
    const auto passes = [this]
    {
        for (int32 pass = 0; pass < MediaBackend::kHostCheckPasses; ++pass)
            backend->performMonitoringTasks();
    };
    ASSERT_NO_FATAL_FAILURE(reachFactorySetUp());
    backend->connectClient(1001);
    backend->onContentInitStart(1001); // and killed in its set-up
    ASSERT_FALSE(backendVarnhold()->isFactorySetupDone()) << "a client's set-up undoes it";
    backend->connectClient(1002);
    backend->getMessage(1002);
    ASSERT_STREQ(backend->clientState(1001)->name(), "FactorySetup");
    lines.takeTexts();

    runningHosts = 1;
    passes();
    EXPECT_EQ(hostCounts, 1);
    runningHosts = 0;
    backend->setEndedHostSilence(3600000);
    passes();
    EXPECT_EQ(hostCounts, 2);
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002}))
        << "both were heard from lately: an unregistered host may still run";
    EXPECT_TRUE(lastClientCalls.empty());

    backend->setEndedHostSilence(0);
    passes();
    EXPECT_EQ(startingWith(lines.takeTexts(), "MediaBackend::dropClientsOfEndedHosts"),
              (std::vector<std::string>{"MediaBackend::dropClientsOfEndedHosts removing (clientId=1001)\n",
                                        "MediaBackend::dropClientsOfEndedHosts removing (clientId=1002)\n"}));
    EXPECT_TRUE(ClientContentSetup::clientIds().empty());
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      []
                                                      {
                                                          getGlobalJobQueue().processAll(); // the replay
                                                          return backendVarnhold()->isFactorySetupDone();
                                                      }))
        << "the set-up the killed host left half done is ended and replayed for it";
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false});

    // A host that ended before it connected leaves only its registry record.
    passes();
    EXPECT_EQ(lastClientCalls, std::vector<bool>{false}) << "nothing went";
    endedHosts = 1;
    passes();
    EXPECT_EQ(lastClientCalls, (std::vector<bool>{false, false}));
}

// While other hosts run, a killed host's client goes with the end the registry saw: the
// one that fell silent before that end was seen, once another client was heard from for
// the silence after its last word. Its half-done set-up no longer holds the others back.
TEST_F(ObserverWorld, AKilledHostsClientGoesWhileOtherHostsRun)
{
    const auto passes = [this]
    {
        for (int32 pass = 0; pass < MediaBackend::kHostCheckPasses; ++pass)
            backend->performMonitoringTasks();
    };
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    ASSERT_NO_FATAL_FAILURE(reachFactorySetUp());
    backend->connectClient(1001);
    backend->onContentInitStart(1001); // and killed in its set-up
    backend->connectClient(1002);
    runningHosts = 1;
    backend->setEndedHostSilence(2);
    later();
    backend->getMessage(1002);
    lines.takeTexts();

    passes();
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002})) << "no host ended";

    endedHosts = 1;
    backend->setEndedHostSilence(3600000);
    passes();
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1001, 1002}))
        << "nobody was heard from long after 1001: the server may have served nobody";

    // The end seen before is kept: once 1002 has been heard from for the silence, it is
    // matched, and only 1001 goes.
    backend->setEndedHostSilence(2);
    later();
    backend->getMessage(1002);
    passes();
    EXPECT_EQ(startingWith(lines.takeTexts(), "MediaBackend::dropClientsOfEndedHosts"),
              std::vector<std::string>{"MediaBackend::dropClientsOfEndedHosts removing (clientId=1001)\n"});
    EXPECT_EQ(ClientContentSetup::clientIds(), std::vector<uint64>{1002});
    EXPECT_TRUE(Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(30),
                                                      []
                                                      {
                                                          getGlobalJobQueue().processAll(); // the replay
                                                          return backendVarnhold()->isFactorySetupDone();
                                                      }))
        << "the set-up the killed host left half done no longer holds the others back";
    EXPECT_TRUE(lastClientCalls.empty()) << "a host still runs";

    // A host that ended before it connected takes no client that spoke after its end
    // was seen, however silent it has been since.
    backend->connectClient(1003);
    backend->getMessage(1002);
    backend->setEndedHostSilence(60000);
    endedHosts = 1;
    passes();
    backend->setEndedHostSilence(2);
    later();
    backend->getMessage(1002);
    later();
    backend->getMessage(1003);
    passes();
    EXPECT_EQ(ClientContentSetup::clientIds(), (std::vector<uint64>{1002, 1003}));
    EXPECT_TRUE(startingWith(lines.takeTexts(), "MediaBackend::dropClientsOfEndedHosts").empty());
}

} // namespace
} // namespace Quelmarsh::Zentrome::MonitoringTests
