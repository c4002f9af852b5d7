/*
 * Brings a client onto the media service and waits for remote answers without hanging on a server
 * that is gone. Initializing records the host and the server's process, starts the watch and
 * enters a connect path that the tests share. There the state of the address file decides whether
 * a context is made and its bind awaited, and a failure ends in a delayed alert. Waits run in
 * slices, between which the process watch and the leaving flag are read, so disconnect sets that
 * flag before anything else. The id counter, the alert flag and the time units belong to the whole
 * process.
 */
#include "client/connection/client.h"

#include "client/connection/platform/addresscheck.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/connection/unreachablealert.h"
#include "client/facade/idletimers.h"
#include "client/facade/processhost.h"
#include "framework/services/logentry.h"
#include "ipc/transport/nanomsgsystem.h"
#include "remote/endpoint.h"
#include "server/common/logfiles.h"
#include "server/common/platform/addressfiles.h"

#include <chrono>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace
{

using Clock = std::chrono::steady_clock;

// Process-wide, written only on the host thread that creates facades.
int64 lastClientId = Client::kFirstClientId;
bool firstIdTaken = false;
std::atomic<bool> unreachableAlertScheduled{false};

std::atomic<int32> attemptUnitMs{1000};
std::atomic<int32> sliceMs{1000};

constexpr int32 kDropWaitMs = 2000;
constexpr uint32 kAlertDelayMs = 1000;
// How often a missing address file is looked at again.
constexpr auto kAddressPoll = std::chrono::milliseconds(50);

// The first call answers 2102 without stepping, the next ones 2202, 2302 and so on. The counter is
// plain data, so calls must not overlap.
int64 takeClientId()
{
    if (!firstIdTaken)
    {
        firstIdTaken = true;
        return lastClientId;
    }
    lastClientId += Client::kClientIdStep;
    return lastClientId;
}

// The line that names the file of another kind or user on the address, empty when none.
std::string blockedAddressCause(const std::string& addressFile)
{
    const std::string blocking = QmMedia::AddressFiles::blockingFile(addressFile);
    return blocking.empty() ? std::string() : "The media-service address cannot be used: " + blocking + ".";
}

// Cut to whole milliseconds and held at 0 once the end has passed: 0.4 ms left gives 0, and so
// does an end 5 ms ago.
int32 millisecondsUntil(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int32(left) : 0;
}

} // namespace

Client::Client() = default;

Client::~Client()
{
    // Set before the context goes, so connectionLost already answers true while the connection is
    // torn down.
    leaving = true;
    context.reset();
}

void Client::setTimeUnitsForTests(int32 attemptUnit, int32 slice)
{
    attemptUnitMs = attemptUnit;
    sliceMs = slice;
}

void Client::initialize(FUnknown* hostObject)
{
    host = hostObject;
    const Core::String helloUrl = ServiceRegistryAppContext::lookupHelloUrl(*this);
    // lookupHelloUrl has already told the user. The client takes no id here and stays without a
    // context.
    if (helloUrl.empty())
    {
        logPrintf(clientLogWriter(), "Client::initialize: helloUrl.isEmpty.\n");
        return;
    }
    // Read after the registration, since that is what starts a server when none runs. An id of 0
    // leaves nothing watched: hasEnded then stays false and only the attempts' time ends the wait.
    serverPid = ServiceRegistryAppContext::serverProcessId(*this);
    server.watch(serverPid);
    connectTo(std::string(Zentrome::makeServiceEndpointUrl()));
}

void Client::initializeForTests(FUnknown* hostObject, const std::string& address, int64 serverProcessId)
{
    host = hostObject;
    serverPid = serverProcessId;
    server.watch(serverPid);
    connectTo(address);
}

void Client::connectTo(const std::string& address)
{
    NanoMsg::messageSystem();
    id = takeClientId();
    logPrintf(clientLogWriter(), "Client::initialize: epg_client: %lld.\n", (long long)id);

    DTOIPC::ConnectionConfig config = Zentrome::makeClientEndpointConfig(id);
    config.address = address;
    // Each client of the process is an endpoint group of its own.
    config.groupId = int32(id);
    // Stays empty after a plain timeout; the alert then shows its standard text alone.
    std::string cause;
    if (!connectWithAttempts(config, cause)) giveUp(cause);
}

bool Client::connectWithAttempts(const DTOIPC::ConnectionConfig& config, std::string& cause)
{
    const std::string addressFile = Platform::addressFilePath(config.address);
    // Kept across the attempts: the bind is issued once, and later attempts wait on the same
    // future instead of binding again.
    IPtr<Threading::IFuture<bool>> bound;
    for (int32 attempt = 1; attempt <= kAttempts; ++attempt)
    {
        // With the unit at 1000, attempt 1 lasts 1000 ms and attempt 7 lasts 7000 ms.
        const Clock::time_point end =
            Clock::now() + std::chrono::milliseconds(attempt * attemptUnitMs.load());
        // Until the server has bound, the attempt's time goes by looking for its file.
        while (!bound)
        {
            const Platform::AddressCheck check = Platform::checkAddressFile(addressFile);
            if (check.state == Platform::AddressFile::kRefused)
            {
                logPrintf(clientLogWriter(), "Client::initialize: address refused: %s is %s.\n",
                          addressFile.c_str(), check.reason.c_str());
                cause = blockedAddressCause(addressFile);
                return false;
            }
            // A server that ended without its socket will not bind any more.
            if (check.state == Platform::AddressFile::kMissing && server.hasEnded())
            {
                // A blocking file explains more than the ended process does, so it is named first.
                cause = blockedAddressCause(addressFile);
                if (cause.empty()) cause = "The media service ended before it served.";
                logPrintf(clientLogWriter(), "Client::initialize: the server ended before it bound.\n");
                return false;
            }
            if (check.state == Platform::AddressFile::kOwnSocket)
            {
                // Leaving the loop here gives the rest of this attempt's time to the wait for the
                // bind's answer.
                Zentrome::Client::Context::create(context, config);
                bound = context->bindStub();
                break;
            }
            if (Clock::now() >= end) break;
            // With 20 ms left it sleeps 20 rather than 50, so polling does not stretch the
            // attempt.
            std::this_thread::sleep_for(std::min<Clock::duration>(kAddressPoll, end - Clock::now()));
        }
        // wait comes first so that get is reached only on a completed future. Completion is not
        // success: the bind may have answered false.
        if (bound && bound->wait(millisecondsUntil(end)) && bound->get())
        {
            logPrintf(clientLogWriter(), "Client::initialize: connected.\n");
            return true;
        }
        logPrintf(clientLogWriter(), "Client::initialize: timeout, retries %d\n", attempt);
    }
    return false;
}

void Client::giveUp(const std::string& cause)
{
    // Drops a context whose bind was not confirmed, so that isConnected answers false.
    context.reset();
    QmMedia::Logging::openForcedLogs();
    if (!cause.empty()) logPrintf(clientLogWriter(), "Client::initialize: %s\n", cause.c_str());
    // exchange answers the previous value, so only the first client to fail finds false and starts
    // the timer. The cause is captured by value because the timer fires after this call has
    // returned.
    if (!unreachableAlertScheduled.exchange(true))
        addPlatformTimer(kAlertDelayMs, [cause] { return showUnreachableAlert(cause); });
}

void Client::disconnect()
{
    // Comes first so that threads in awaitAnswer give up at the end of their slice while the steps
    // below run.
    leaving = true;
    ServiceRegistryAppContext::announceShutdown(*this);
    if (context)
    {
        IPtr<Threading::IFuture<bool>> dropped = context->dropStub();
        // The result is not used: the context is closed whether or not the answer came in time.
        waitSliced(*dropped, kDropWaitMs);
    }
    context.reset();
    ServiceRegistryAppContext::unregister(*this);
}

bool Client::awaitAnswer(Threading::IFutureBase& future)
{
    return waitSliced(future, -1);
}

bool Client::awaitAnswer(Threading::IFutureBase& future, const std::atomic<bool>& abandon)
{
    return waitSliced(future, -1, &abandon);
}

// A negative limit waits without a deadline and heeds the leaving flag. A limit of 0 or more
// ignores that flag, because disconnect has set it before its own wait. With slices of 1000 ms, a
// limit of 1500 waits about 1000 and then 500.
bool Client::waitSliced(Threading::IFutureBase& future, int32 limitMs, const std::atomic<bool>* abandon)
{
    // For a limit of -1 this lies in the past, which does no harm: both uses of it are guarded by
    // the limit's sign.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        int32 slice = sliceMs.load();
        if (limitMs >= 0) slice = std::min(slice, millisecondsUntil(end));
        // The future is asked before any reason to stop, so an answer that is already there wins
        // over an ended server.
        if (future.wait(slice)) return true;
        if (limitMs >= 0 && Clock::now() >= end) return false;
        // Checked after the slice, so that the disconnect's own wait still sees its answer.
        if (server.hasEnded()) return false;
        if (limitMs < 0 && leaving) return false;
        if (abandon && abandon->load()) return false;
    }
}

} // namespace Quelmarsh::Obrinet
