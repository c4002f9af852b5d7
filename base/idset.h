#pragma once

#include "base/bitset.h"

namespace Quelmarsh
{

// Hands out small integer ids: bit n stands for the id firstId + n, set while in use.
class IDSet : public BitSet
{
public:
    IDSet(int32 firstId, int32 growthStep);

    // The lowest free id; the set grows by the growth step when all are in use.
    int32 newID();
    // Ids below the first id are ignored.
    void freeID(int32 id);

private:
    int32 firstId;
    int32 growthStep;
};

} // namespace Quelmarsh
