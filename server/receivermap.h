#pragma once

#include "base/flock.h"
#include "base/iptr.h"
#include "core/referenceimpl.h"
#include "media/model/scanrequest.h"
#include "server/backendreceiver.h"

#include <memory>
#include <vector>

namespace Quelmarsh::MediaIO
{
class IMediaListSerializer;
}

namespace Quelmarsh::Zentrome
{

// The live receivers of every client query, keyed by client id and the receiver id the
// client chose; the backend makes it with itself and owns it.
class IReceiverMap : public Core::IVirtualReference
{
public:
    // Kept without a reference for receivers made later.
    virtual void setSerializer(MediaIO::IMediaListSerializer* serializer) = 0;
    virtual void shutdown() = 0;
    // Makes a receiver and puts it, with the creation reference, into the request's
    // receiver member (releasing what was there). The entry keeps a copy of the
    // request and a reference of its own. Entries with the same ids are not looked for.
    virtual void createReceiver(uint64 clientId, uint64 receiverId, uint64 ownerId,
                                QmMedia::ScanRequest& request) = 0;
    // Removes the first entry of the receiver; an unknown one changes nothing.
    virtual void removeReceiver(QmMedia::IMediaReceiver* receiver) = 0;
    // The receiver of the oldest entry with both ids, or null. The answer holds a
    // reference, so the receiver stays usable while another thread removes it.
    virtual IPtr<BackendReceiver> findReceiver(uint64 clientId, uint64 receiverId) = 0;
    // Cancels and removes every receiver of the client, for a client that is gone;
    // answers how many there were. Lookups still running keep their own reference.
    virtual int32 removeClientReceivers(uint64 clientId) = 0;
};

class ReceiverMap final : public Core::ReferenceImpl<IReceiverMap>
{
public:
    ReceiverMap() = default;

    void setSerializer(MediaIO::IMediaListSerializer* listSerializer) override
    {
        serializer = listSerializer;
    }
    void shutdown() override {}
    void createReceiver(uint64 clientId, uint64 receiverId, uint64 ownerId,
                        QmMedia::ScanRequest& request) override;
    void removeReceiver(QmMedia::IMediaReceiver* receiver) override;
    IPtr<BackendReceiver> findReceiver(uint64 clientId, uint64 receiverId) override;
    int32 removeClientReceivers(uint64 clientId) override;

private:
    struct Entry
    {
        Entry(uint64 clientId, uint64 receiverId, const QmMedia::ScanRequest& source,
              BackendReceiver* receiver);
        ~Entry() { request.release(); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        const uint64 clientId;
        const uint64 receiverId;
        QmMedia::ScanRequest request; // holds its own member references
        const IPtr<BackendReceiver> receiver;
    };
    // Entries are destroyed outside the lock: their last releases run other code.
    using Entries = std::vector<std::unique_ptr<Entry>>;

    ~ReceiverMap() override = default;

    Base::Thread::FLock lock{"FLock"};
    Entries entries; // in insertion order
    MediaIO::IMediaListSerializer* serializer = nullptr;
};

} // namespace Quelmarsh::Zentrome
