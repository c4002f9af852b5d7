#pragma once

#include "base/fstring.h"
#include "core/model/ijobqueue.h"
#include "remote/dataobjects.h"
#include "server/backendfilesyslisteneradapter.h"

#include <atomic>

namespace Quelmarsh::MediaIO
{
class IFileSystemChangeItemListSerializer;
}

namespace Quelmarsh::QmMedia
{
class IVarnholdServerBackend;
}

namespace Quelmarsh::Zentrome
{

class MessageQueue;

// The flags of the user-attribute message: the observer kind "user attribute
// registered" (9) on the observer bit.
constexpr int64 kUserAttributeRegisteredMessage = 0x20 | 9;

// Changed scan states become messages to every client: per notification one 0x82
// with the changed states' text, and before it, once per burst, one 0x81 with the
// media service's whole scan-state list. A burst is every notification made before
// the job that sends the whole list runs. Counting happens on the reporting thread;
// the jobs run one after another on the job queue's thread, which alone touches
// the mark of the last whole list.
class ScanStateNotifications
{
public:
    // The process-wide counters.
    static ScanStateNotifications& instance();

    // Counts the notification and queues its job with the changed states' text
    // (8-bit UTF-8 or UTF-16). The job keeps a reference to the queue and the server.
    void notify(Model::IJobQueue& jobs, MessageQueue& queue, QmMedia::IVarnholdServerBackend* server,
                String changedStates);

private:
    void run(MessageQueue& queue, QmMedia::IVarnholdServerBackend* server, String& changedStates,
             int64 counter);

    std::atomic<int64> scanStateCounter{0};
    int64 lastFullListCounter = 0; // the job queue's thread only
};

// Queues the announcement of a newly registered user attribute: one 0x29 message,
// the attribute encoded as data, to each client whose set-up record takes it as new,
// in client-id order; no record taking it posts nothing.
void postUserAttributeJob(Model::IJobQueue& jobs, MessageQueue& queue, const RawAttributeRecord& attribute);

// What a client's file-system listener calls for each change below a folder it
// watches: a 0x100 message to that client alone, holding a one-item file-system
// change list in binary form. It posts to the client's id even after the client has
// gone; the queue drops such a message later. Holds references to the queue and the
// serializer.
BackendFileSysListenerAdapter::Callback
makeWatchCallback(MessageQueue& queue, MediaIO::IFileSystemChangeItemListSerializer* serializer,
                  uint64 clientId);

} // namespace Quelmarsh::Zentrome
