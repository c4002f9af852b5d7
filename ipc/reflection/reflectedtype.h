#pragma once

#include "ipc/reflection/ireflectedtype.h"

#include <map>
#include <memory>

namespace Quelmarsh::RTK
{

class Reflected : public virtual IReflected
{
public:
    TypeId id() const override { return idValue; }
    const Core::String& name() const override { return nameValue; }
    virtual void setIdentity(TypeId id, Core::StringView name)
    {
        setId(id);
        setName(name);
    }
    void setId(TypeId id) { idValue = id; }
    void setName(Core::StringView name) { nameValue.assign(name); }

private:
    TypeId idValue = 0;
    Core::String nameValue;
};

// The reflected type that describers fill in and `build` flattens. It owns its declared
// fields, methods and aggregates, and the copies, proxies and delegates that flattening
// makes; bases, embedded types and the inner fields of proxies belong to their own types.
class ReflectedType final : public Reflected, public IReflectedType
{
public:
    ReflectedType() = default;
    ReflectedType(const ReflectedType&) = delete;
    ReflectedType& operator=(const ReflectedType&) = delete;
    ~ReflectedType() override;

    // Filling in, during `describe`. A name already indexed is re-pointed at the new
    // entry; both stay in the list.
    void addBase(IReflectedType* base, int64 offset);
    IField* addField(std::unique_ptr<IField> field);
    IField* addEmbeddedField(std::unique_ptr<IField> field);
    IMethod* addMethod(std::unique_ptr<IMethod> method);
    void addAggregate(std::unique_ptr<IAnyAggregate> aggregate);
    void setNonRoot(bool nonRoot) { nonRootFlag = nonRoot; }

    // Flattens the hierarchy; a prototype lets declared fields learn their offsets.
    void build(const void* prototype);
    // True once a build or a derived type's build had a prototype.
    bool isResolved() const { return resolvedFlag; }

    const FieldList& fields() const override { return flattened; }
    const FieldList& ownFields() const override { return declared; }
    const FieldList& embeddedFields() const override { return embedded; }
    const MethodList& ownMethods() const override { return declaredMethods; }
    const MethodList& methods() const override { return flattenedMethods; }
    IMethod* findMethod(Core::StringView name) const override;
    const std::vector<IReflectedType*>& bases() const override { return baseTypes; }
    const std::vector<int64>& baseOffsets() const override { return baseTypeOffsets; }
    uint32 ownFieldCount() const override { return uint32(declared.size()); }
    IField* ownFieldAt(uint32 index) const override { return declared[index]; }
    IField* findOwnField(Core::StringView name) const override;
    uint32 fieldCount() const override { return uint32(flattened.size()); }
    IField* fieldAt(uint32 index) const override { return flattened[index]; }
    IField* findField(Core::StringView name) const override;
    bool isA(TypeId id) const override { return offsetsById.contains(id); }
    bool baseOffset(TypeId id, int64& offset) const override;
    uint32 counter() const override { return counterValue; }
    void incrementCounter() override { ++counterValue; }
    const FieldList& flaggedFields() const override { return flagged; }
    uint32 ownAggregateCount() const override { return uint32(declaredAggregates.size()); }
    IAnyAggregate* ownAggregateAt(uint32 index) const override { return declaredAggregates[index]; }
    uint32 aggregateCount() const override { return uint32(flattenedAggregates.size()); }
    IAnyAggregate* aggregateAt(uint32 index) const override { return flattenedAggregates[index]; }
    bool isNonRoot() const override { return nonRootFlag; }
    bool hasAggregates() const override { return hasAggregatesFlag; }

private:
    // Keys point into the indexed description's own name; byte order, shorter first.
    template <class T>
    using NameIndex = std::map<Core::StringView, T*>;

    void collect(IReflectedType& type, int64 offset, const void* prototype);
    void appendFlattened(std::unique_ptr<IField> field);
    void appendFlattenedMethod(IMethod* method);
    template <class T>
    static T* find(const NameIndex<T>& index, Core::StringView name);

    // Owners first, so that they die after the lists that point into them.
    std::vector<std::unique_ptr<IMethod>> ownedMethods;
    std::vector<std::unique_ptr<IMethod>> ownedDelegates;
    std::vector<std::unique_ptr<IAnyAggregate>> ownedAggregates;
    std::vector<std::unique_ptr<IField>> ownedDeclared;
    std::vector<std::unique_ptr<IField>> ownedFlattened;

    std::vector<IReflectedType*> baseTypes;
    std::vector<int64> baseTypeOffsets;
    FieldList declared;
    NameIndex<IField> declaredIndex;
    FieldList embedded;
    NameIndex<IField> embeddedIndex;
    FieldList flattened;
    NameIndex<IField> flattenedIndex;
    FieldList flagged;
    std::map<TypeId, int64> offsetsById;
    MethodList declaredMethods;
    NameIndex<IMethod> declaredMethodIndex;
    MethodList flattenedMethods;
    NameIndex<IMethod> flattenedMethodIndex;
    std::vector<IAnyAggregate*> declaredAggregates;
    std::vector<IAnyAggregate*> flattenedAggregates;
    uint32 counterValue = 0;
    bool nonRootFlag = false;
    bool hasAggregatesFlag = false;
    bool resolvedFlag = false;
};

} // namespace Quelmarsh::RTK
