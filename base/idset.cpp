/*
 * Keeps ids as bits offset by the first id, so a freed id is handed out again before higher ones.
 */
#include "base/idset.h"

namespace Quelmarsh
{

IDSet::IDSet(int32 firstId, int32 growthStep)
    : BitSet(growthStep > 0 ? uint32(growthStep) : 0), firstId(firstId), growthStep(growthStep)
{
}

int32 IDSet::newID()
{
    int32 bit = firstClear();
    if (bit < 0)
    {
        // The old size is the index of the first bit that growth adds.
        bit = int32(getSize());
        if (growthStep > 0) setSize(getSize() + uint32(growthStep));
    }
    setBit(uint32(bit));
    return firstId + bit;
}

void IDSet::freeID(int32 id)
{
    if (id < firstId) return;
    // Widened to 64 bits because subtracting a negative first id could overflow int32.
    clearBit(uint32(int64(id) - firstId));
}

} // namespace Quelmarsh
