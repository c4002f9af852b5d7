/*
 * Handles values whose type is known only at run time, through the function pointers of a
 * TypeInfo. Any copies between existing values and owns nothing; AnyObject adds ownership, so its
 * value is created on demand by ensureValue and destroyed by reset. Copying, loading and taking
 * over all follow the same order: settle the type, make sure a destination exists, then copy or
 * move into it.
 */
#include "core/any.h"

#include <functional>
#include <utility>

namespace Quelmarsh::Core
{

// Does nothing when the type, its copy operation or either address is missing. The source comes
// first in the copy call.
void Any::copyOut(void* destination) const
{
    if (description && description->copy && address && destination) description->copy(address, destination);
}

void Any::copyIn(const void* source) const
{
    if (description && description->copy && address && source) description->copy(source, address);
}

// A null type, or one without create, gives a handle without a value.
AnyObject AnyObject::create(const TypeInfo* type)
{
    AnyObject made;
    made.description = type;
    made.ensureValue();
    return made;
}

AnyObject AnyObject::adopt(const TypeInfo* type, void* value)
{
    AnyObject adopted;
    adopted.description = type;
    // An address without a type is dropped, because less reads the description once it has seen an
    // address.
    adopted.address = type ? value : nullptr;
    return adopted;
}

AnyObject::AnyObject(const AnyObject& other) : AnyObject(static_cast<const Any&>(other)) {}

AnyObject::AnyObject(const Any& other)
{
    assign(other);
}

// Clearing the source keeps its destructor from destroying the value that moved here.
AnyObject::AnyObject(AnyObject&& other) noexcept : Any(other.description, other.address)
{
    other.description = nullptr;
    other.address = nullptr;
}

AnyObject& AnyObject::operator=(const AnyObject& other)
{
    if (this != &other) assign(other);
    return *this;
}

AnyObject& AnyObject::operator=(AnyObject&& other) noexcept
{
    if (this != &other)
    {
        // The old value must go first, while its own description is still in place to destroy it.
        reset();
        description = std::exchange(other.description, nullptr);
        address = std::exchange(other.address, nullptr);
    }
    return *this;
}

void AnyObject::assign(const Any& other)
{
    // Covers self-assignment and a view of this handle's own value.
    if (other.value() == address && other.type() == description) return;
    if (other.type() != description)
    {
        reset();
        description = other.type();
    }
    if (!description) return;
    // Without a source value there is nothing to copy: the copy holds no value either.
    if (!other.value())
    {
        reset();
        return;
    }
    // An existing value of the same type is reused, so its address stays the same.
    ensureValue();
    copyIn(other.value());
}

// Unlike assign, this keeps the handle's type, and a source without a value leaves the current
// value alone.
void AnyObject::assignFrom(const Any& other)
{
    if (!description || other.type() != description || !other.value()) return;
    ensureValue();
    copyIn(other.value());
}

// The pointer carries no type, so the caller must pass a value of the held type.
void AnyObject::setFrom(const void* source)
{
    if (!source)
    {
        reset();
        return;
    }
    ensureValue();
    copyIn(source);
}

void AnyObject::ensureValue()
{
    if (description && !address && description->create) address = description->create();
}

bool AnyObject::takeValue(AnyObject& other)
{
    if (!description) return true;
    // These checks come before ensureValue so that a refusal leaves both handles as they were.
    // Destroy is required because the source value is destroyed after the transfer.
    if (other.description != description || !other.address || !description->destroy ||
        (!description->move && !description->copy))
        return false;
    ensureValue();
    if (!address) return false;
    if (description->move)
        description->move(other.address, address);
    else
        description->copy(other.address, address);
    description->destroy(other.address);
    other.address = nullptr;
    return true;
}

void AnyObject::reset()
{
    if (address && description && description->destroy) description->destroy(address);
    address = nullptr;
}

// A type without an equals operation makes even a handle compared with itself unequal.
bool AnyObject::equals(const AnyObject& a, const AnyObject& b)
{
    if (!a.description || !a.description->equals || a.description != b.description) return false;
    if (!a.address || !b.address) return !a.address && !b.address;
    return a.description->equals(a.address, b.address);
}

bool AnyObject::less(const AnyObject& a, const AnyObject& b)
{
    // std::less gives a total order over unrelated pointers, which the built-in operator does not
    // promise.
    if (a.description != b.description) return std::less<const TypeInfo*>()(a.description, b.description);
    if (!a.address) return b.address != nullptr;
    if (!b.address) return false;
    // Without a less operation, two values of one type order as equivalent.
    return a.description->less && a.description->less(a.address, b.address);
}

} // namespace Quelmarsh::Core
