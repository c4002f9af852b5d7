#pragma once

#include "core/typeinfo.h"

namespace Quelmarsh::Core
{

// A view of a value of a registered type: its description and address. Owns nothing.
class Any
{
public:
    Any() = default;
    Any(const TypeInfo* type, void* value) : description(type), address(value) {}

    void bind(const TypeInfo* type, void* value)
    {
        description = type;
        address = value;
    }

    const TypeInfo* type() const { return description; }
    void* value() const { return address; }
    bool isEmpty() const { return description == nullptr; }

    // Copy-assigns the held value to an existing value of the same type.
    void copyOut(void* destination) const;
    // Copy-assigns an existing value of the same type to the held value.
    void copyIn(const void* source) const;

protected:
    const TypeInfo* description = nullptr;
    void* address = nullptr;
};

// An owning handle: creates, copies, compares and destroys its value through the
// value operations of its type. It may keep a type without a value (after reset).
// Seen as an Any it is a view of its value.
class AnyObject : public Any
{
public:
    AnyObject() = default;
    // The type and a new value from its create.
    static AnyObject create(const TypeInfo* type);
    // Takes over a heap value made by the type's create (or new of the same class): the
    // handle destroys it through the type. Without a type nothing is taken.
    static AnyObject adopt(const TypeInfo* type, void* value);

    AnyObject(const AnyObject& other);
    explicit AnyObject(const Any& other);
    AnyObject(AnyObject&& other) noexcept;
    AnyObject& operator=(const AnyObject& other);
    AnyObject& operator=(AnyObject&& other) noexcept;
    ~AnyObject() { reset(); }

    // Copy assignment from a view: the type becomes the other's, the value a copy of
    // its value (no value when the other has none).
    void assign(const Any& other);
    // Copies a value of the same type into this one; nothing without a type or a value.
    void assignFrom(const Any& other);
    // Copies the pointed value in; null resets.
    void setFrom(const void* source);
    void ensureValue();
    // Moves (or copies) the other's value in and destroys the other's value. False, with
    // both untouched, when the types differ, the other holds no value or the type lacks
    // destroy or both of move and copy; true at once without a type.
    bool takeValue(AnyObject& other);
    // Destroys the value; the type stays.
    void reset();

    // A typed handle equals only a handle of the same type: both without a value, or
    // values equal by the type's equals. A handle without a type equals nothing.
    static bool equals(const AnyObject& a, const AnyObject& b);
    // Different types order by description address; a missing value orders first.
    static bool less(const AnyObject& a, const AnyObject& b);

    // A view cannot be rebound to another value: that would break the ownership.
    void bind(const TypeInfo*, void*) = delete;
};

} // namespace Quelmarsh::Core
