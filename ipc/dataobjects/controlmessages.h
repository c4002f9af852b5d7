#pragma once

#include "base/ftypes.h"
#include "core/string.h"

namespace Quelmarsh::DTOIPC
{

// The control messages of a data-object connection. They have no coder of their own
// and travel in the object form, field by field.

// Asks the other side to close; with `confirm` a server answers the bool true.
struct Escape
{
    bool confirm = false;
};

// Liveness check: a server sends the same Ping back.
struct Ping
{
    Core::String response;
};

// The answer to GetStatistics.
struct StatisticsDTO
{
    Core::String doc;
};

struct GetStatistics
{
    bool summary = false;
};

// Attaches a client to a new service object, or detaches it with `drop`.
struct BindRemote
{
    uint64 id = 0;
    bool drop = false;
};

} // namespace Quelmarsh::DTOIPC
