#pragma once

#include "base/ftypes.h"
#include "client/dispatch/dispatcher.h"

#include <memory>

namespace Quelmarsh::Dispatcher
{

// The RPC layer's hold on one dispatcher queue, shared by whoever uses the queue. It
// keeps the dispatcher alive; the last holder lets an owned queue go through the
// dispatcher.
class Queue
{
public:
    // Makes a queue on the process-wide dispatcher. Throws std::runtime_error when
    // there is no process-wide dispatcher or it refuses the queue.
    static std::shared_ptr<Queue> create(const char* name, int32 kind, uint32 band);

    Queue(std::shared_ptr<Detail::Dispatcher> dispatcher, QueueHandle* handle, bool owned,
          bool cancelOnRelease = false);
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void async(Function function);
    // Returns once the function and everything queued before it has run.
    void sync(const Function& function);

    const QueueHandle* handle() const { return queueHandle; }
    Detail::Dispatcher& dispatcher() const { return *owner; }

private:
    std::shared_ptr<Detail::Dispatcher> owner;
    QueueHandle* queueHandle;
    bool owned;
    bool cancelOnRelease;
};

} // namespace Quelmarsh::Dispatcher
