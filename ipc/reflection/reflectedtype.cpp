/*
 * Turns one type's declarations into flat lists and name indexes that also cover its bases and
 * embedded values. The add methods fill the declared lists first; build() then walks the hierarchy
 * through collect(), which appends shifted copies, proxies and delegates, and the flattened
 * lookups answer from the result. The name indexes hold views and bare pointers into entries that
 * the owner vectors keep alive. Flattening only appends, so build() is meant to run once per type,
 * as ReflectorBase::reflect() arranges.
 */
#include "ipc/reflection/reflectedtype.h"

#include "ipc/reflection/field.h"

namespace Quelmarsh::RTK
{

ReflectedType::~ReflectedType() = default;

void ReflectedType::addBase(IReflectedType* base, int64 offset)
{
    baseTypes.push_back(base);
    baseTypeOffsets.push_back(offset);
}

IField* ReflectedType::addField(std::unique_ptr<IField> field)
{
    IField* added = field.get();
    ownedDeclared.push_back(std::move(field));
    declared.push_back(added);
    // The key views the name inside the heap-held field, so growing the owner vector does not move
    // it.
    declaredIndex.insert_or_assign(Core::StringView(added->name()), added);
    return added;
}

IField* ReflectedType::addEmbeddedField(std::unique_ptr<IField> field)
{
    IField* added = field.get();
    ownedDeclared.push_back(std::move(field));
    embedded.push_back(added);
    embeddedIndex.insert_or_assign(Core::StringView(added->name()), added);
    return added;
}

IMethod* ReflectedType::addMethod(std::unique_ptr<IMethod> method)
{
    IMethod* added = method.get();
    ownedMethods.push_back(std::move(method));
    declaredMethods.push_back(added);
    declaredMethodIndex.insert_or_assign(Core::StringView(added->name()), added);
    return added;
}

void ReflectedType::addAggregate(std::unique_ptr<IAnyAggregate> aggregate)
{
    declaredAggregates.push_back(aggregate.get());
    ownedAggregates.push_back(std::move(aggregate));
}

void ReflectedType::build(const void* prototype)
{
    collect(*this, 0, prototype);
    // Flagged fields are picked after collect() so that inherited and embedded ones are included.
    for (IField* field : flattened)
        if (field->isFlagged()) flagged.push_back(field);
    hasAggregatesFlag = !flattenedAggregates.empty();
    resolvedFlag = prototype != nullptr;
}

// Bases first (recursively), then each class's embedded sub-fields, then its plain
// fields; all of them addressed from the start of an object of this type.
void ReflectedType::collect(IReflectedType& type, int64 offset, const void* prototype)
{
    // Each class resolves against its own part of the prototype, so its fields learn offsets from
    // that part's start and the copies add the shift.
    const void* part = prototype ? static_cast<const char*>(prototype) + offset : nullptr;
    const bool self = &type == this;

    // Offsets add up along the path: a base at 24 holding its own base at 8 is collected at 32.
    for (std::size_t i = 0; i < type.bases().size(); ++i)
        if (IReflectedType* base = type.bases()[i]) collect(*base, offset + type.baseOffsets()[i], prototype);

    for (IField* field : type.embeddedFields())
    {
        // Resolving comes before copying, since a copy taken earlier would start without the
        // offset.
        field->resolve(part);
        const IReflectedType* embeddedType = field->embeddedType();
        if (!embeddedType) continue;
        for (const IField* inner : embeddedType->fields())
            appendFlattened(
                std::make_unique<EmbeddedProxy>(field->copyWithOffset(offset).release(), inner, true));
    }

    for (IField* field : type.ownFields())
    {
        field->resolve(part);
        appendFlattened(field->copyWithOffset(offset));
    }

    for (IMethod* method : type.ownMethods())
    {
        if (self)
        {
            appendFlattenedMethod(method);
            continue;
        }
        // A base's method expects a pointer to the base part; the delegate adds the offset before
        // calling it.
        ownedDelegates.push_back(Methods::MethodDelegate::create(method, offset));
        appendFlattenedMethod(ownedDelegates.back().get());
    }

    // A base reached by two paths keeps the offset of the last visit.
    offsetsById.insert_or_assign(type.id(), offset);

    for (uint32 i = 0; i < type.ownAggregateCount(); ++i)
        flattenedAggregates.push_back(type.ownAggregateAt(i));

    // A base described without a prototype learns its offsets from the fields just resolved.
    auto* base = dynamic_cast<ReflectedType*>(&type);
    if (prototype && !self && base && !base->resolvedFlag)
    {
        // The copies here were made before the declared fields knew their offsets; a null
        // prototype makes them take the offset from those fields.
        for (IField* field : base->flattened)
            field->resolve(nullptr);
        base->resolvedFlag = true;
    }
}

void ReflectedType::appendFlattened(std::unique_ptr<IField> field)
{
    IField* added = field.get();
    ownedFlattened.push_back(std::move(field));
    flattened.push_back(added);
    flattenedIndex.insert_or_assign(Core::StringView(added->name()), added);
}

void ReflectedType::appendFlattenedMethod(IMethod* method)
{
    flattenedMethods.push_back(method);
    flattenedMethodIndex.insert_or_assign(Core::StringView(method->name()), method);
}

template <class T>
T* ReflectedType::find(const NameIndex<T>& index, Core::StringView name)
{
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

IMethod* ReflectedType::findMethod(Core::StringView name) const
{
    return find(flattenedMethodIndex, name);
}

IField* ReflectedType::findOwnField(Core::StringView name) const
{
    return find(declaredIndex, name);
}

IField* ReflectedType::findField(Core::StringView name) const
{
    return find(flattenedIndex, name);
}

bool ReflectedType::baseOffset(TypeId id, int64& offset) const
{
    const auto found = offsetsById.find(id);
    if (found == offsetsById.end()) return false;
    offset = found->second;
    return true;
}

} // namespace Quelmarsh::RTK
