#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyvalue.h"

#include <memory>

namespace Quelmarsh::RTK
{

class IReflectedType;

// Finds one member inside an object of its declaring class.
class IFieldAddress
{
public:
    virtual ~IFieldAddress() = default;
    virtual void* address(void* object) const = 0;
};

// One data member of a reflected type: its name, the type of its value, where the
// value lies inside an object and how to compare, set, reset and copy it out. Object
// addresses are the start of an object of the type whose list holds the description;
// value addresses point to values of the field's type.
class IField
{
public:
    virtual ~IField() = default;

    virtual bool equals(const void* object, const void* other) const = 0;
    virtual void* address(void* object) const = 0;
    virtual const void* address(const void* object) const = 0;
    virtual void setValue(void* object, const void* value) const = 0;
    // The same member seen from an object whose declaring part starts at the base offset.
    virtual std::unique_ptr<IField> copyWithOffset(int64 baseOffset) const = 0;
    // Reserved: every field kind here answers false and null.
    virtual bool isFlagged() const = 0;
    virtual bool isMarked() const = 0;
    virtual void* target(void* object) const = 0;
    virtual const void* target(const void* object) const = 0;
    virtual std::unique_ptr<IAnyValue> createValue(const void* object) const = 0;
    virtual void reset(void* object) const = 0;
    virtual const Core::String& name() const = 0;
    virtual TypeId typeId() const = 0;
    // The reflected type of an embedded value, else null.
    virtual IReflectedType* embeddedType() const = 0;
    // Learns the member offset from a prototype object (null: later).
    virtual void resolve(const void* prototype) = 0;
    virtual void setEmbeddedType(IReflectedType* type) = 0;
    virtual void setTypeId(TypeId id) = 0;
    virtual int64 offset() const = 0;
    // True when both descend from the same declared field.
    virtual bool sameOrigin(const IField& other) const = 0;
    virtual const IField* origin() const = 0;
    virtual int32 embedding() const = 0;
    // Left out of serialization.
    virtual bool isTransient() const = 0;
};

} // namespace Quelmarsh::RTK
