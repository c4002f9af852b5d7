#pragma once

#include <memory>

namespace Quelmarsh::Dispatcher
{

// A value that code running on a queue keeps per queue (and per worker slot on a
// concurrent queue). The dispatcher does not look into it.
class IQueueContext
{
public:
    virtual ~IQueueContext() = default;
};

// Makes a queue's context values on first use.
class IQueueContextFactory
{
public:
    virtual ~IQueueContextFactory() = default;
    virtual std::shared_ptr<IQueueContext> createContext() = 0;
};

} // namespace Quelmarsh::Dispatcher
