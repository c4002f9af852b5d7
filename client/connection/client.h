#pragma once

#include "base/funknown.h"
#include "client/connection/platform/processwatch.h"
#include "core/referenceimpl.h"
#include "registry/records/values.h"
#include "remote/clientcontext.h"
#include "system/threading/future.h"

#include <atomic>
#include <memory>
#include <string>

namespace Quelmarsh::Obrinet
{

// The facade's connection to the server. initialize registers the client with the
// service registry (which starts the server when none runs), then connects to the
// user's media-service address and binds the media service, waiting in seven attempts
// of 1 to 7 seconds on the one bind. A client that gives up switches file logging on
// and, once per process, tells the user a second later. There is no reconnection: a
// client stays connected or not after initialize. disconnect leaves the registry and
// drops the binding at termination.
//
// The address is used only when it is a socket of the caller's own user: anything else
// there fails at once (logged), as if the server could not be reached. A missing file
// is waited for through the attempts, since a server just launched may not have bound.
//
// After registering, the client watches the server's process (its id from the running
// record). awaitAnswer lets the facade wait for a remote answer in one-second slices
// that end with false once that process is gone or the client is leaving, so a lost
// server never blocks a host thread for good.
class Client final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // The process's first client takes this id, every later one 100 more.
    static constexpr int64 kFirstClientId = 2102;
    static constexpr int64 kClientIdStep = 100;
    static constexpr int32 kAttempts = 7;

    Client();
    ~Client() override;

    // Blocks the calling host thread during registration and the attempts (at most
    // 28 seconds). The host object is not held: it must outlive the call.
    void initialize(FUnknown* hostObject);
    // Connects to the address without the registry, watching the given process as the
    // server's (a process that serves the media service itself passes its own id). For
    // tests that publish a backend of their own.
    void initializeForTests(FUnknown* hostObject, const std::string& address, int64 serverProcessId);
    // Marks the registry record as leaving, drops the binding (waiting at most 2
    // seconds for the answer), closes the connection and removes the record.
    void disconnect();
    // Whether the client holds a connection context.
    bool isConnected() const { return context != nullptr; }
    // True once the server's process has ended or the client is leaving: nothing more
    // will answer. For threads that wait in steps of their own.
    bool connectionLost() const { return server.hasEnded() || leaving; }

    // True once the future is complete; false when the server's process ended or the
    // client is leaving first (checked once a slice).
    bool awaitAnswer(Threading::IFutureBase& future);
    // The same, also giving up (false) once abandon is set, checked once a slice: for a
    // waiting thread that its owner may have to stop.
    bool awaitAnswer(Threading::IFutureBase& future, const std::atomic<bool>& abandon);

    // The connection, or null when unconnected.
    Zentrome::Client::Context* connection() const { return context.get(); }
    FUnknown* hostObject() const { return host; }
    ServiceRegistry::ServiceQuery& serviceQuery() { return query; }
    const std::u16string& clientName() const { return name; }
    void setClientName(std::u16string text) { name = std::move(text); }
    // The id this client took, 0 before it took one.
    int64 clientId() const { return id; }
    int64 serverProcessId() const { return serverPid; }

    // Milliseconds of the attempts' unit (attempt r waits r units) and of the slices of
    // awaitAnswer, for the whole process; tests shorten them.
    static void setTimeUnitsForTests(int32 attemptUnitMs, int32 sliceMs);

private:
    // Waits for the bind through the attempts; false when it was not confirmed or the
    // address was refused.
    // False, with the cause when it is known, when the server did not confirm the bind.
    bool connectWithAttempts(const DTOIPC::ConnectionConfig& config, std::string& cause);
    // Takes the client id and connects to the address, giving up when that fails.
    void connectTo(const std::string& address);
    // Unconnected, logs forced on, the alert scheduled once per process.
    // cause: why, when known (one line for the alert), else empty.
    void giveUp(const std::string& cause);
    bool waitSliced(Threading::IFutureBase& future, int32 limitMs,
                    const std::atomic<bool>* abandon = nullptr);

    ServiceRegistry::ServiceQuery query;
    std::u16string name;
    FUnknown* host = nullptr;
    std::unique_ptr<Zentrome::Client::Context> context;

    int64 id = 0;
    int64 serverPid = 0;
    Platform::ProcessWatch server;
    std::atomic<bool> leaving{false};
};

} // namespace Quelmarsh::Obrinet
