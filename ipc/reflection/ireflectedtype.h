#pragma once

#include "base/ftypes.h"
#include "core/string.h"
#include "core/stringview.h"
#include "ipc/reflection/ianyaggregate.h"
#include "ipc/reflection/ifield.h"
#include "ipc/reflection/methods.h"

#include <vector>

namespace Quelmarsh::RTK
{

// One id and one name, shared by a reflected type and what it implements.
class IReflected
{
public:
    virtual ~IReflected() = default;
    virtual TypeId id() const = 0;
    virtual const Core::String& name() const = 0;
};

using FieldList = std::vector<IField*>;
using MethodList = std::vector<IMethod*>;

// The run-time description of one class: bases with their offsets, declared fields,
// methods and aggregates, and a flattened view in which every field and method of the
// whole hierarchy, embedded sub-fields included, is reached from the start of an
// object of the class. Names are found exactly and case-sensitively; index arguments
// must be below the matching count.
class IReflectedType : public virtual IReflected
{
public:
    virtual const FieldList& fields() const = 0;
    virtual const FieldList& ownFields() const = 0;
    virtual const FieldList& embeddedFields() const = 0;
    virtual const MethodList& ownMethods() const = 0;
    virtual const MethodList& methods() const = 0;
    virtual IMethod* findMethod(Core::StringView name) const = 0;
    virtual const std::vector<IReflectedType*>& bases() const = 0;
    virtual const std::vector<int64>& baseOffsets() const = 0;
    virtual uint32 ownFieldCount() const = 0;
    virtual IField* ownFieldAt(uint32 index) const = 0;
    virtual IField* findOwnField(Core::StringView name) const = 0;
    virtual uint32 fieldCount() const = 0;
    virtual IField* fieldAt(uint32 index) const = 0;
    // The field appended last under the name: a derived class hides a base's field.
    virtual IField* findField(Core::StringView name) const = 0;
    // The type itself or a base at any depth has the id.
    virtual bool isA(TypeId id) const = 0;
    // The byte offset of that base inside the type (0 for the type itself).
    virtual bool baseOffset(TypeId id, int64& offset) const = 0;
    virtual uint32 counter() const = 0;
    virtual void incrementCounter() = 0;
    virtual const FieldList& flaggedFields() const = 0;
    virtual uint32 ownAggregateCount() const = 0;
    virtual IAnyAggregate* ownAggregateAt(uint32 index) const = 0;
    virtual uint32 aggregateCount() const = 0;
    virtual IAnyAggregate* aggregateAt(uint32 index) const = 0;
    virtual bool isNonRoot() const = 0;
    virtual bool hasAggregates() const = 0;
};

// The describer of one class: fills in its reflected type on the first request.
class IReflector
{
public:
    virtual ~IReflector() = default;
    virtual IReflectedType* reflect() = 0;
    virtual void describe() = 0;
    // A default-made instance of the class, made once per process; null for an interface.
    virtual const void* prototype() = 0;
};

} // namespace Quelmarsh::RTK
