#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/mappedfields.h"
#include "core/simplereference.h"
#include "core/stringview.h"

#include <span>
#include <vector>

namespace Quelmarsh::Core
{

// The value of one field of a registered type, bound to the field's kind-1 entry.
class AnyProp
{
public:
    AnyProp() = default;
    // A new value of the field's type; with `takeDefault`, a copy of the field in the
    // owner type's default instance, when it has one.
    AnyProp(const FieldEntry* field, bool takeDefault);
    // A copy of the field's value in an owner object.
    AnyProp(const FieldEntry* field, const Any& ownerObject);
    // The named field of the owner type, started from the default; an unknown type or
    // field gives an empty property.
    AnyProp(StringView ownerTypeName, StringView fieldName);

    // Copies the field's value in the owner object into the property.
    void load(void* ownerObject);
    // Sets the field in the owner object from the property.
    void store(void* ownerObject) const;

    const TypeInfo* valueType() const { return held.type(); }
    const FieldEntry* field() const { return entry; }
    AnyObject& value() { return held; }
    const AnyObject& value() const { return held; }

private:
    AnyObject held;
    const FieldEntry* entry = nullptr;
};

// The values of all kind-1 fields of a type, in table order. Copies are deep; share()
// makes a handle on the same list (handles that share stay on one thread).
class AnyProps
{
public:
    struct Context : SimpleReference<int32>
    {
        ~Context() override;
        std::vector<AnyProp> props;
    };

    AnyProps() = default;
    // One property per field, each started from the owner type's default instance.
    explicit AnyProps(const TypeInfo* ownerType);
    explicit AnyProps(StringView ownerTypeName);
    // One property per field, each holding the field's value in the object.
    explicit AnyProps(const Any& ownerObject);
    AnyProps(StringView ownerTypeName, void* ownerObject);

    AnyProps(const AnyProps& other);
    AnyProps& operator=(const AnyProps& other);
    AnyProps(AnyProps&& other) noexcept;
    AnyProps& operator=(AnyProps&& other) noexcept;
    ~AnyProps() = default;

    AnyProps share() const;

    const TypeInfo* type() const { return owner; }
    uint64 count() const { return context ? context->props.size() : 0; }
    bool isEmpty() const { return count() == 0; }
    // Null beyond the last property.
    AnyProp* at(uint64 index) const;
    std::span<AnyProp> items() const;
    // The first property whose field declaration's name is this very address.
    AnyProp* findByNameAddress(const char* nameAddress) const;

    void load(void* ownerObject);
    void load(const Any& ownerObject);
    void store(void* ownerObject) const;

private:
    const TypeInfo* owner = nullptr;
    SharedContext<Context> context;
};

} // namespace Quelmarsh::Core
