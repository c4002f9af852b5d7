#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::Zentrome
{

// The named bits of a query's scan flags, each in square brackets, in bit order, such
// as "[rootSearch][deep]"; unnamed bits are left out.
std::string scanFlagsToString(int64 flags);

// A scan state of the media service as a client reads it: kError (-1) is 15, the states
// 0 to 4 stay, anything else is 0. A partially excluded path adds 0x100.
int64 scanStateAnswer(int32 state, bool partiallyExcluded);

// A scan state for the log: its name for 0 to 4, else its low byte as one character,
// then " kPartiallyExcludedFlag" when partially excluded.
std::string scanStateText(int32 state, bool partiallyExcluded);

// The answer to a database-partition call: the flags a client reads and the code's name
// for the log (empty for codes without one).
struct PartitionAnswer
{
    int64 flags;
    const char* name;
};
PartitionAnswer partitionAnswer(tresult code);

} // namespace Quelmarsh::Zentrome
