/*
 * Keeps field values of registered types apart from the objects they belong to: load copies from
 * an object into the properties, store writes them back. AnyProp does this for one field through
 * its FieldEntry, and AnyProps builds one AnyProp per entry of the type's field table. The list
 * lives in a reference-counted context, which copying duplicates and share reuses.
 */
#include "core/anyprop.h"

#include "core/typeregistry.h"

#include <utility>

namespace Quelmarsh::Core
{

// The value is created first, so without a default instance the property still holds whatever the
// type's create made.
AnyProp::AnyProp(const FieldEntry* field, bool takeDefault)
    : held(AnyObject::create(field ? field->valueType : nullptr)), entry(field)
{
    if (!field || !takeDefault) return;
    if (void* defaults = field->owner ? field->owner->defaultInstance.load() : nullptr) load(defaults);
}

// Only the address of ownerObject is used, so its type must match the field's owner. A null
// address leaves the newly created value.
AnyProp::AnyProp(const FieldEntry* field, const Any& ownerObject)
    : held(AnyObject::create(field ? field->valueType : nullptr)), entry(field)
{
    load(ownerObject.value());
}

AnyProp::AnyProp(StringView ownerTypeName, StringView fieldName)
{
    const MappedFields* table = TypeRegistry::instance().findFields(ownerTypeName, 1);
    if (const FieldEntry* field = table ? table->findByName(fieldName) : nullptr)
        *this = AnyProp(field, true);
}

void AnyProp::load(void* ownerObject)
{
    if (!entry || !ownerObject) return;
    // The null test matters: setFrom would reset the property on null, whereas here an unresolved
    // field keeps its earlier value.
    if (const void* source = entry->resolve(ownerObject)) held.setFrom(source);
}

// A property without a value leaves the object's field unchanged.
void AnyProp::store(void* ownerObject) const
{
    if (entry && ownerObject && held.value()) entry->store(ownerObject, held.value());
}

AnyProps::Context::~Context()
{
    // Values are destroyed last to first explicitly, since the vector does not promise an order
    // for its elements.
    for (auto prop = props.rbegin(); prop != props.rend(); ++prop)
        prop->value().reset();
}

AnyProps::AnyProps(const TypeInfo* ownerType) : owner(ownerType)
{
    if (!ownerType) return;
    context = SharedContext<Context>(new Context());
    const MappedFields& table = TypeRegistry::instance().fieldsOf(ownerType, 1);
    context->props.reserve(table.entries().size());
    // Each property keeps a pointer to its entry, so the registry's table must outlive the list.
    for (const FieldEntry& entry : table.entries())
        context->props.emplace_back(&entry, true);
}

AnyProps::AnyProps(StringView ownerTypeName) : AnyProps(TypeRegistry::instance().lookup(ownerTypeName)) {}

// Defaults are filled in first, so they remain wherever the object is null or a field does not
// resolve.
AnyProps::AnyProps(const Any& ownerObject) : AnyProps(ownerObject.type())
{
    load(ownerObject.value());
}

AnyProps::AnyProps(StringView ownerTypeName, void* ownerObject) : AnyProps(ownerTypeName)
{
    load(ownerObject);
}

AnyProps::AnyProps(const AnyProps& other) : owner(other.owner)
{
    if (!other.context) return;
    context = SharedContext<Context>(new Context());
    context->props = other.context->props;
}

AnyProps& AnyProps::operator=(const AnyProps& other)
{
    // The full copy is made before this handle changes. Its old context is replaced, not
    // overwritten, so handles sharing that context keep their values.
    if (this != &other) *this = AnyProps(other);
    return *this;
}

AnyProps::AnyProps(AnyProps&& other) noexcept
    : owner(std::exchange(other.owner, nullptr)), context(std::move(other.context))
{
}

AnyProps& AnyProps::operator=(AnyProps&& other) noexcept
{
    if (this != &other)
    {
        owner = std::exchange(other.owner, nullptr);
        context = std::move(other.context);
    }
    return *this;
}

// Starts from an empty handle because the copy constructor would duplicate the list. Changes made
// through either handle show in both.
AnyProps AnyProps::share() const
{
    AnyProps shared;
    shared.owner = owner;
    shared.context = context;
    return shared;
}

// The property is mutable even through a const handle. A missing context counts as zero, so the
// index test covers it too.
AnyProp* AnyProps::at(uint64 index) const
{
    return index < count() ? &context->props[index] : nullptr;
}

std::span<AnyProp> AnyProps::items() const
{
    if (!context) return {};
    return context->props;
}

AnyProp* AnyProps::findByNameAddress(const char* nameAddress) const
{
    for (AnyProp& prop : items())
        if (prop.field() && prop.field()->field->name == nameAddress) return &prop;
    return nullptr;
}

// With a null object each property returns early and keeps its value.
void AnyProps::load(void* ownerObject)
{
    for (AnyProp& prop : items())
        prop.load(ownerObject);
}

void AnyProps::load(const Any& ownerObject)
{
    load(ownerObject.value());
}

void AnyProps::store(void* ownerObject) const
{
    for (const AnyProp& prop : items())
        prop.store(ownerObject);
}

} // namespace Quelmarsh::Core
