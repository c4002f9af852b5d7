#pragma once

#include "base/flock.h"
#include "client/facade/varnobservers.h"
#include "core/structures/lists.h"

#include <atomic>
#include <functional>
#include <string>

namespace Quelmarsh::Zentrome
{
struct ResultArgs;
}

namespace Quelmarsh::MediaIO
{
class IChangeItemListSerializer;
class IFileSystemChangeItemListSerializer;
class IPathStateListSerializer;
} // namespace Quelmarsh::MediaIO

namespace Quelmarsh::QmMedia
{
class ClientCommitScheduler;
class IFileSystemChangeItem;
class IUserAttribute;
class IVarnholdObserver;
template <class T>
class ITList;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Obrinet
{

class PendingMediumUpdates;

using UserAttributeNotice = VarnObservers::UserAttributeNotice;

// The members of the facade that server messages reach, as the facade offers them to
// its message handler. Every call comes from the message puller's thread.
class IServerMessageTargets
{
public:
    // The lock that isFactorySetupDone takes, and the flag it guards: the flag is set
    // with the lock held.
    virtual Base::Thread::FLock& setupLock() = 0;
    virtual void setFactorySetupDone() = 0;

    // Calls the function for each listed observer, oldest registration first, here
    // (VarnObservers::notify).
    virtual void forEachObserver(const std::function<void(QmMedia::IVarnholdObserver*)>& call) = 0;
    // Queues the notice (holding the attribute) for the host's next onIdle
    // (VarnObservers::postUserAttributeNotice).
    virtual void postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute) = 0;

    // Keeps the server's commit-queue length; then the facade's commit-queue notice,
    // which reports the local length plus that one.
    virtual void setServerCommitCount(int32 count) = 0;
    virtual void onLocalCommitQueueChanged() = 0;

    // The scan-state cache (ClientScanStates::loadSnapshot, true when the table loaded
    // as the new snapshot, and clearCache) and the user-attribute cache
    // (ClientAttributes::clearCache).
    virtual bool loadScanStateSnapshot(const Structures::Int8List& table) = 0;
    virtual void clearScanStateCache() = 0;
    virtual void clearUserAttributeCache() = 0;
    // Hands the changes to the file-system monitor proxy (notifyListeners); nothing
    // while there is none.
    virtual void notifyFileSysListeners(QmMedia::ITList<QmMedia::IFileSystemChangeItem>* changes) = 0;

protected:
    ~IServerMessageTargets() = default;
};

// What the handler needs besides the targets: the facade's serializers, its table of
// sent medium updates and its commit scheduler (null when it has none). Not owned; the
// facade outlives the handler.
struct ServerMessageParts
{
    IServerMessageTargets* targets = nullptr;
    MediaIO::IChangeItemListSerializer* changeItems = nullptr;
    MediaIO::IPathStateListSerializer* pathStates = nullptr;
    MediaIO::IFileSystemChangeItemListSerializer* fileSystemChanges = nullptr;
    PendingMediumUpdates* pendingUpdates = nullptr;
    QmMedia::ClientCommitScheduler* scheduler = nullptr;
};

// The facade's handling of one server message. The facade builds one over its members
// and installs it in its message puller (MessagePuller::setHandler) at each
// onContentInitStart; what the parts point at must outlive the puller's thread. The
// kind is read from the flags, the first match deciding: 0x40 the factory set-up is
// done; 0x80 scan states (low bits 2: a path-state list in the text, 1: a scan-state
// table in the bytes); 0x20 an observer notice of the kind in the low five bits; 0x100
// file-system changes. Anything else, and payloads that do not decode, are dropped
// without a word.
class ServerMessageHandler
{
public:
    explicit ServerMessageHandler(const ServerMessageParts& parts) : parts(parts) {}

    void operator()(const Zentrome::ResultArgs& message) const;

private:
    void factorySetupDone() const;
    void scanStates(const Zentrome::ResultArgs& message) const;
    void observerNotice(const Zentrome::ResultArgs& message) const;
    void workDone(const Structures::Int8List& data) const;
    void userAttribute(UserAttributeNotice notice, const Structures::Int8List& data) const;
    void fileSystemChanges(const Structures::Int8List& data) const;

    ServerMessageParts parts;
};

// Whether the server's scan queue is busy, as its last notice said; one for the process.
std::atomic<bool>& scanQueueBusy();

// A number as a stream reads a signed 32-bit integer from the text: white space
// skipped, an optional sign, the digits up to the first other character; 0 without a
// number, the nearest limit when it does not fit.
int32 readMessageNumber(const std::string& text);

} // namespace Quelmarsh::Obrinet
