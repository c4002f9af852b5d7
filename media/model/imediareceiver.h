#pragma once

#include "base/funknown.h"
#include "media/model/itlist.h"

namespace Quelmarsh::QmMedia
{

class IMedium;

// Interrupts a running lookup when its receiver is cancelled.
class IMediaReceiverCancelHook : public FUnknown
{
public:
    static constexpr FUID iid{0xA9A13CE7, 0x998C4071, 0x8847A97A, 0x783E31BA};

    virtual void onCancel() = 0;

protected:
    ~IMediaReceiverCancelHook() = default;
};

// Takes the results of a query in blocks; it can be cancelled and can report itself
// full. The last three operations have empty bodies: receivers that keep no hooks
// and need no end notice leave them.
class IMediaReceiver : public FUnknown
{
public:
    static constexpr FUID iid{0xE451A00D, 0x35F747F9, 0xAA647879, 0xE247E215};

    // A block of results; the receiver takes over one reference of it.
    virtual void onResult(ITList<IMedium>* results) = 0;
    virtual void cancel() = 0;
    virtual void resume() = 0;
    // A work item for this receiver was made, or went.
    virtual void addPendingWork() = 0;
    virtual void removePendingWork() = 0;
    virtual bool isCanceled() = 0;
    virtual bool isFull() = 0;
    virtual bool hasPendingWork() = 0;
    // The largest block a lookup hands to one onResult.
    virtual int32 getMaxBlockSize() = 0;
    virtual int32 getCreationTime() = 0;
    // The client key of the receiver's owner.
    virtual uint64 getOwnerId() = 0;
    virtual void addCancelHook(IMediaReceiverCancelHook* /*hook*/) {}
    virtual void removeCancelHook(IMediaReceiverCancelHook* /*hook*/) {}
    // The query delivered everything.
    virtual void setDone() {}

protected:
    ~IMediaReceiver() = default;
};

// Told, before its lookup ends, why the answer is not all the catalogue should hold:
// the catalogue could not be opened, or could not store the rows of a folder looked
// up. A receiver that does not offer it is not told.
class IMediaReceiverProblem : public FUnknown
{
public:
    static constexpr FUID iid{0xA254A9FB, 0x239A4958, 0x922EA3D9, 0x8D5A6CA3};

    // A sentence in UTF-8 that names the catalogue file and what failed.
    virtual void onLookupIncomplete(const char8* reason) = 0;

protected:
    ~IMediaReceiverProblem() = default;
};

} // namespace Quelmarsh::QmMedia
