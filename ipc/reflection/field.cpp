/*
 * Works out where a field's value lies and lets a flattened entry reach inside an embedded value.
 * A declared field measures its member offset in resolve; a copy fetches it from its origin, so
 * the origin must be resolved first. EmbeddedProxy chains two fields: the outer finds the embedded
 * value, and the inner works from that address.
 */
#include "ipc/reflection/field.h"

namespace Quelmarsh::RTK
{

Field::Field(Core::StringView name, std::unique_ptr<IFieldAddress> accessor)
    : fieldName(name), accessor(std::move(accessor))
{
}

// The given base offset replaces the source's, it is not added to it. The member offset may still
// be 0 here, until resolve refreshes it.
Field::Field(const Field& source, int64 baseOffset)
    : fieldName(source.fieldName), memberOffset(source.memberOffset), valueTypeId(source.valueTypeId),
      embedded(source.embedded), base(baseOffset), originField(source.originField),
      transientFlag(source.transientFlag)
{
}

void* Field::address(void* object) const
{
    // With base 16 and member offset 8, the value starts at byte 24.
    return static_cast<char*>(object) + base + memberOffset;
}

const void* Field::address(const void* object) const
{
    return static_cast<const char*>(object) + base + memberOffset;
}

void Field::resolve(const void* prototype)
{
    if (!accessor)
    {
        // A declared field is its own origin, so resolving it again keeps the offset it measured.
        if (originField != this) memberOffset = originField->offset();
        return;
    }
    if (!prototype) return; // the accessor waits for a prototype
    void* object = const_cast<void*>(prototype);
    // An object at 1000 with the member at 1024 gives 24.
    memberOffset = static_cast<char*>(accessor->address(object)) - static_cast<char*>(object);
    accessor.reset();
}

EmbeddedProxy::EmbeddedProxy(IField* outer, const IField* inner, bool owned)
    : Field(proxyName(*outer, *inner)), outer(outer), inner(inner), owned(owned)
{
    setTypeId(inner->typeId());
    setTransient(outer->isTransient() || inner->isTransient());
}

EmbeddedProxy::~EmbeddedProxy()
{
    if (owned) delete outer;
}

Core::String EmbeddedProxy::proxyName(const IField& outer, const IField& inner)
{
    if (outer.isFlagged()) return outer.name();
    // For outer "pos" and inner "x", mode 2 gives "x" and mode 3 "pos-x".
    switch (outer.embedding())
    {
    case 2:
        return inner.name();
    case 3:
        return outer.name() + "-" + inner.name();
    default:
        return {};
    }
}

bool EmbeddedProxy::equals(const void* object, const void* other) const
{
    return inner->equals(outer->address(object), outer->address(other));
}

void* EmbeddedProxy::address(void* object) const
{
    return inner->address(outer->address(object));
}

const void* EmbeddedProxy::address(const void* object) const
{
    return inner->address(outer->address(object));
}

void EmbeddedProxy::setValue(void* object, const void* value) const
{
    inner->setValue(outer->address(object), value);
}

std::unique_ptr<IField> EmbeddedProxy::copyWithOffset(int64 baseOffset) const
{
    // Only the outer field is shifted, as the inner offset counts from the embedded value. The new
    // proxy owns the outer copy and shares the inner.
    return std::make_unique<EmbeddedProxy>(outer->copyWithOffset(baseOffset).release(), inner, true);
}

void* EmbeddedProxy::target(void* object) const
{
    return inner->target(outer->address(object));
}

const void* EmbeddedProxy::target(const void* object) const
{
    return inner->target(outer->address(object));
}

std::unique_ptr<IAnyValue> EmbeddedProxy::createValue(const void* object) const
{
    return inner->createValue(outer->address(object));
}

void EmbeddedProxy::reset(void* object) const
{
    inner->reset(outer->address(object));
}

} // namespace Quelmarsh::RTK
