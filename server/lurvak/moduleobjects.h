#pragma once

#include "base/funknown.h"

#include <atomic>
#include <cstring>

// What the module's objects share. The module links nothing, so these stand here
// rather than in the base library.
namespace Quelmarsh::MediaLibrary
{

inline bool sameId(const uint8* bytes, const FUID& id)
{
    return bytes && std::memcmp(bytes, id.bytes(), 16) == 0;
}

inline bool sameId(const FUID& a, const FUID& b)
{
    return sameId(a.bytes(), b);
}

// The reference count of an object that deletes itself at the last release.
class Counted
{
protected:
    uint32 countUp() { return ++references; }
    uint32 countDown() { return --references; }

private:
    std::atomic<uint32> references{1};
};

} // namespace Quelmarsh::MediaLibrary
