// The health monitor's pass, the dropping of stalled clients and the factory set-up
// check with the replay of the clients' content set-ups.

#include "server/mediabackend.h"

#include "base/timerclock.h"
#include "framework/services/eventqueueworker.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "media/content/manager/qyxsoundmonitorimp.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "server/backendaccessors.h"
#include "server/clientcontentsetup.h"
#include "server/contentreplay.h"
#include "server/messagequeue.h"
#include "server/receivermap.h"
#include "server/varnholdstate.h"
#include "server/zentromedefaults.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh::Zentrome
{
namespace
{

constexpr int64 kFactorySetupDoneMessage = 0x40;
constexpr int64 kFactorySetupUndoneMessage = 0x20;

long long id(uint64 clientId)
{
    return static_cast<long long>(clientId);
}

// Hands the claimed records to the replay, which never runs on the reporting thread but
// on the process-wide job queue's worker.
void postReplay(ClientContentSetup::ClientRecords claimed, IPtr<ILogWriter> writer)
{
    getGlobalJobQueue().post([claimed = std::move(claimed), writer = std::move(writer)]
                             { replayContentSetups(claimed, writer.get()); });
}

} // namespace

void MediaBackend::performMonitoringTasks()
{
    ZentromeDefaults& defaults = ZentromeDefaults::instance();
    if (ZentromeDefaults::fileTime(ZentromeDefaults::kFileName) > defaults.fileTime()) defaults.load();
    QmMedia::QyxSoundMonitorImp::instance().checkQyxsounds(log());
    if (++passesSinceHostCheck >= kHostCheckPasses)
    {
        passesSinceHostCheck = 0;
        dropClientsOfEndedHosts();
    }

    const std::vector<uint64> stalled = MessageQueue::instance().stalledClients();
    if (stalled.empty()) return;
    for (const uint64 clientId : stalled)
    {
        if (!hasClientState(clientId)) continue;
        const std::shared_ptr<VarnholdState> state = clientState(clientId);
        const char8* name = state->name();
        if (std::strcmp(name, "FactorySetup") != 0) continue;
        logPrintf(log(), "MediaBackend::performMonitoringTasks: clientId={%lld} State: %s\n", id(clientId),
                  name);
        // A client that stopped polling in its set-up would hold every other back.
        endContentInitFor(clientId, *state);
    }
    if (!defaults.shutdownWhenLastClientStalled()) return;
    terminateStalledClients();
    if (ClientContentSetup::clientIds().empty() && clientsConnected && onLastClientDisconnected)
        onLastClientDisconnected(false);
}

void MediaBackend::terminateStalledClients()
{
    MessageQueue& queue = MessageQueue::instance();
    const std::vector<uint64> stalled = queue.stalledClients();
    if (stalled.empty()) return;
    const std::vector<uint64> recorded = ClientContentSetup::clientIds();
    if (recorded.empty()) return;
    const auto isStalled = [&stalled](uint64 clientId)
    { return std::binary_search(stalled.begin(), stalled.end(), clientId); };
    if (!std::all_of(recorded.begin(), recorded.end(), isStalled)) return;

    for (const uint64 clientId : stalled)
    {
        logPrintf(log(), "MediaBackend::terminateStalledClients removing (clientId=%lld)\n", id(clientId));
        dropClient(clientId);
    }
}

void MediaBackend::dropClient(uint64 clientId)
{
    clientState(clientId)->terminate();
    ClientContentSetup::dropClient(clientId);
    // A client that is gone leaves no queries behind, frees its number for the next, no
    // longer holds messages back and no longer counts as stalled.
    receiverMap->removeClientReceivers(clientId);
    clientSlots.release(clientId);
    MessageQueue::instance().forgetClient(clientId);
    contacts.forget(clientId);
    setUpTurns.forget(clientId);
}

void MediaBackend::endContentInitFor(uint64 clientId, VarnholdState& state)
{
    state.onContentInitEnd();
    if (ClientContentSetup::hasClient(clientId)) ClientContentSetup::forClient(clientId)->onContentInitEnd();
    if (QmMedia::IVarnholdServerBackend* server = backendVarnholdServer()) server->clientProceed();
}

void MediaBackend::dropClientOfEndedHost(uint64 clientId)
{
    logPrintf(log(), "MediaBackend::dropClientsOfEndedHosts removing (clientId=%lld)\n", id(clientId));
    // The media service counts every started content initialisation until its replay
    // ends it, and counts its factory set-up undone until then, which keeps the server
    // from ending: a set-up the host left half done is ended and replayed for it.
    const std::shared_ptr<VarnholdState> state = clientState(clientId);
    if (std::strcmp(state->name(), "FactorySetup") == 0) endContentInitFor(clientId, *state);
    const ClientContentSetup::Record record = ClientContentSetup::forClient(clientId);
    if (record->checkAndSetProcess()) postReplay({{clientId, record}}, logWriter);
    dropClient(clientId);
}

void MediaBackend::dropClientsOfEndedHosts()
{
    if (!countRunningHosts) return;
    // Taken before the registry is asked: a host registers before it connects.
    const std::vector<uint64> known = ClientContentSetup::clientIds();
    const HostCount hosts = countRunningHosts();
    const uint64 now = getSystemTimeMs();
    if (hosts.running < 0) return;
    if (hosts.running > 0)
    {
        dropClientsOfHostsThatEnded(known, hosts.ended, now);
        return;
    }
    hostEndsUnmatched.clear();
    // A client the registry does not know of (its registration failed) still polls.
    const std::vector<uint64> silent = contacts.silentAmong(known, now, endedHostSilenceMs);
    for (const uint64 clientId : silent)
        dropClientOfEndedHost(clientId);
    // A host that ended before it connected leaves no client here, only its record.
    const bool hostsWent = !silent.empty() || hosts.ended > 0;
    if (hostsWent && ClientContentSetup::clientIds().empty() && onLastClientDisconnected)
        onLastClientDisconnected(false);
}

void MediaBackend::dropClientsOfHostsThatEnded(std::vector<uint64> known, int64 ended, uint64 now)
{
    for (int64 host = 0; host < ended; ++host)
        hostEndsUnmatched.push_back(now);
    // Past the stall time-out the client is dropped as stalled anyway.
    while (!hostEndsUnmatched.empty() && hostEndsUnmatched.front() + MessageQueue::kStallTimeoutMs <= now)
        hostEndsUnmatched.pop_front();
    for (auto seen = hostEndsUnmatched.begin(); seen != hostEndsUnmatched.end();)
    {
        // The client of a host that was killed fell silent before its end was seen.
        const std::vector<uint64> outlived = contacts.outlivedAmong(known, *seen, endedHostSilenceMs);
        if (outlived.empty())
        {
            ++seen;
            continue;
        }
        dropClientOfEndedHost(outlived.front());
        known.erase(std::find(known.begin(), known.end(), outlived.front()));
        seen = hostEndsUnmatched.erase(seen);
    }
}

bool MediaBackend::checkAndNotifyFactorySetupDone()
{
    QmMedia::IVarnhold* service = backendVarnhold();
    const bool done = performAndCheckClientContentSetupDone() && service && service->isFactorySetupDone();
    if (!done)
    {
        if (factorySetupDone.exchange(false)) notifyFactorySetupDone(false);
        return false;
    }
    // Several service threads may report at once: one of them announces the change.
    if (factorySetupDone.exchange(true)) return true;
    notifyFactorySetupDone(true);
    if (ClientContentSetup::clientIds().empty() && clientsConnected && onLastClientDisconnected)
    {
        onLastClientDisconnected(false);
        logPrintf(log(), "MediaBackend::checkAndNotifyFactorySetupDone: shutdown\n");
    }
    return true;
}

void MediaBackend::notifyFactorySetupDone(bool done)
{
    logPrintf(log(), "MediaBackend::notifyFactorySetupDone (%s)\n", done ? "true" : "false");
    ResultArgs message;
    message.flags = done ? kFactorySetupDoneMessage : kFactorySetupUndoneMessage;
    MessageQueue::instance().post(message, MessageQueue::kEveryClient, 0);
}

bool MediaBackend::performAndCheckClientContentSetupDone()
{
    logPrintf(log(), "MediaBackend::performAndCheckClientContentSetupDone ... \n");
    ClientContentSetup::ClientRecords claimed = ClientContentSetup::clientsToProcess();
    if (claimed.empty()) return true;
    logPrintf(log(), "MediaBackend::performAndCheckClientContentSetupDone ... schedule processing setups in "
                     "doLater ... \n");
    postReplay(std::move(claimed), logWriter);
    return false;
}

} // namespace Quelmarsh::Zentrome
