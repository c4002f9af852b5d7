#pragma once

#include "base/ftypes.h"

#include <memory>

namespace Quelmarsh::RTK
{

// Reflection type ids: handed out from 1 in the order of first use, 0 meaning none.
// They mean something only inside the process that handed them out.
using TypeId = uint32;

// One value of a known type behind a uniform face, for code that has only a type id.
// A holder owns its value and nothing else: a pointer value is copied as a pointer.
// `assign` and `equals` take the address of a value of the held type; callers use a
// holder only with the type its `typeId` names.
class IAnyValue
{
public:
    virtual ~IAnyValue() = default;

    virtual void* data() = 0;
    virtual void assign(const void* value) = 0;
    // Back to the type's default.
    virtual void clear() = 0;
    virtual const void* data() const = 0;
    virtual bool equals(const void* value) const = 0;
    virtual TypeId typeId() const = 0;
    virtual std::unique_ptr<IAnyValue> clone() const = 0;
};

// Makes holders of one type, holding its default.
class IValueCreator
{
public:
    virtual ~IValueCreator() = default;
    virtual std::unique_ptr<IAnyValue> create() const = 0;
};

} // namespace Quelmarsh::RTK
