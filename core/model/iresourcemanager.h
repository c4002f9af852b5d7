#pragma once

#include "base/ftypes.h"
#include "base/funknown.h"
#include "base/iptr.h"
#include "core/string.h"

namespace Quelmarsh::Resource
{

// A resource handed out by a manager. The owner keeps the resource alive; the
// holder's reference on it goes when the holder does.
struct Found
{
    void* resource = nullptr;
    IPtr<FUnknown> owner;
};

// Hands out the resources of the running program by file name.
class IManager
{
public:
    virtual ~IManager() = default;
    // name: the resource's file name, such as "translation.xml"; flags pass through.
    virtual Found getResource(const Core::String& name, int32 flags) = 0;
};

} // namespace Quelmarsh::Resource
