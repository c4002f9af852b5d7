#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Dispatcher
{

// The address of a queue: the id of its band (the id of the band's global queue) and
// its own id. The main queue's handle holds the main queue's id twice, a band's
// global queue the band id twice.
struct QueueHandle
{
    uint64 bandId = 0;
    uint64 queueId = 0;

    friend bool operator==(const QueueHandle&, const QueueHandle&) = default;
};

} // namespace Quelmarsh::Dispatcher
