#pragma once

#include "base/flock.h"
#include "cm/cmbtreedictionary.h"
#include "cm/cmqueue.h"
#include "framework/services/imessenger.h"

#include <atomic>

namespace Quelmarsh
{

class FMessage;

// Told of deliveries to named receivers when the sender asks for tracing.
class IMessengerTraceHook
{
public:
    virtual ~IMessengerTraceHook() = default;
    virtual void onDelivery(const char8* receiverName, FMessage* message) = 0;
};

// The process-wide queue of messages for later delivery. Any thread posts a message
// for a receiver; the main thread's idle step calls flushPosted, which delivers every
// message whose delay has run out: a message posted with delay d arrives with the
// (d+1)-th flush after its post, messages due together in posting order. Every post
// takes over the caller's reference to the message, also one that is refused.
// A posted message holds no reference to its receiver: a receiver cancels what
// waits for it before it dies (a destructor on another thread then waits for a
// running flush to end). Receivers are compared by the pointer they were posted
// with. Beside the queue: named receivers and numbered receiver groups.
//
// Locks, always taken in this order: registry, delivery, queue; all recursive. A
// flush holds the delivery lock throughout and delivers with the queue lock free, so
// a receiver may post (the message waits for a later flush), cancel, ask or flush
// again from inside its delivery.
//
// The instance is static (gMessenger): addRef and release do nothing and answer 1.
class FMessenger : public CmObject, public IMessenger
{
public:
    QM_DECLARE_CLASS(FMessenger, CmObject)

    FMessenger();
    // Drops whatever still waits, undelivered; clears gMessenger when it points here.
    ~FMessenger() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    FMessenger* clone() const override { return nullptr; }

    // IMessenger: a message posted here waits for no flush and is never unique.
    tresult post(FUnknown* receiver, FUnknown* message) override;
    tresult cancel(FUnknown* receiver, FUnknown* message) override;
    bool hasPosted(FUnknown* receiver) override { return hasPosted(receiver, nullptr); }

    // Queues the message for the receiver after delay further flushes. With unique, a
    // message of the same name already waiting for the receiver (not one being
    // delivered) makes this one be released instead.
    void post(FUnknown* receiver, FMessage* message, bool unique, int32 delay);
    // Drops and releases the receiver's waiting messages (also those of a running
    // flush not yet delivered); with a filter only those named as the filter.
    void cancelPosted(FUnknown* receiver, FMessage* filter = nullptr);
    // Whether a message for the receiver and/or of the name waits; with neither,
    // whether any message waits for a later flush.
    bool hasPosted(FUnknown* receiver, const char8* name);
    // The idle step. Returns at once, without a lock, when suspended or when nothing
    // waits.
    void flushPosted();
    // Answers the previous setting.
    bool setSuspended(bool suspend);
    // Not owned; null removes it.
    void setTraceHook(IMessengerTraceHook* hook);

    // Named receivers (not referenced: each unregisters before it dies).
    bool registerReceiver(const char8* name, CmObject* receiver);
    // Also cancels what waits for the receiver.
    bool unregisterReceiver(const char8* name);
    // The receiver's notify answer, 0 for an unknown name. The caller keeps the message.
    int32 sendTo(const char8* name, FMessage* message, bool trace);
    // Takes over the message; released at once for an unknown name.
    void postTo(const char8* name, FMessage* message, bool trace);

    // Groups are numbered from 1 by their place; deleting one moves the later ones
    // down. Members are not referenced.
    int32 newGroup();
    bool deleteGroup(int32 number);
    bool addToGroup(int32 number, CmObject* receiver);
    bool removeFromGroup(int32 number, CmObject* receiver);
    // Calls every member's notify in order; false for an unknown group.
    bool sendToGroup(int32 number, FMessage* message);
    // Posts a clone of the message to every member, then releases the message.
    void postToGroup(int32 number, FMessage* message);

    // Hands the message to the receiver: through IMessageReceiver when it has one,
    // else as a Cm object's notify; -1 when it is neither.
    static int32 deliverPosted(FUnknown* receiver, FMessage* message);

private:
    // Under the queue lock.
    void enqueuePosted(FUnknown* receiver, FMessage* message, int32 delay);
    CmLinkedList* groupAt(int32 number) const;
    CmObject* receiverNamed(const char8* name) const;

    Base::Thread::FLock queueLock{"FLock"};
    CmQueue postedQueue; // FPostedMessage, each holding its creation reference
    std::atomic<int32> postedCount{0};
    Base::Thread::FLock deliveryLock{"FLock"};
    CmQueue dueQueue;
    Base::Thread::FLock registryLock{"FLock"};
    IMessengerTraceHook* traceHook = nullptr;
    std::atomic<bool> suspended{false};
    CmBTreeDictionary receivers{3}; // CmString name -> receiver; the names are ours
    CmLinkedList* groups = nullptr; // owns the group lists
};

// The process-wide messenger, from program start until its destruction at exit;
// null afterwards, so code that runs during exit tests it first.
extern FMessenger* gMessenger;

} // namespace Quelmarsh
