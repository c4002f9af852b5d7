#pragma once

#include "base/fuid.h"
#include "base/funknown.h"

namespace Quelmarsh
{

// Static description of a class that can be created by name or by class id. Records
// register themselves with the class factory while the program starts and are never
// freed.
class MetaClass
{
public:
    // Answers a new object of the class with one reference, or null.
    using CreateFunction = FUnknown* (*)();

    // Registers itself when it can create objects or has a parent. The version is
    // what object archives store with the class, so a class can read its older layouts.
    MetaClass(const char8* name, CreateFunction create, const FUID* classId = nullptr,
              const MetaClass* parent = nullptr, uint16 flags = 0, int16 version = 0);
    // An alias name for an existing class: both names create it, and its objects
    // are stored under the alias from now on.
    MetaClass(const char8* alias, MetaClass& existing);

    MetaClass(const MetaClass&) = delete;
    MetaClass& operator=(const MetaClass&) = delete;

    const char8* getName() const { return name; }
    const char8* getPersistentName() const { return persistentName; }
    const FUID& getClassID() const { return classId; }
    CreateFunction getCreateFunction() const { return create; }
    const MetaClass* getParent() const { return parent; }
    uint16 getFlags() const { return flags; }
    int16 getVersion() const { return version; }

    // True when this class or one of its bases is named so.
    bool isDerivedFrom(const char8* className) const;

private:
    const char8* name;
    const char8* persistentName;
    FUID classId;
    CreateFunction create;
    const MetaClass* parent;
    uint16 flags;
    int16 version;
};

namespace MetaClasses
{

// Element of the by-name table: records with the same name are equal.
struct SorterByName
{
    SorterByName(const MetaClass* metaClass = nullptr) : metaClass(metaClass) {}
    bool operator==(const SorterByName& other) const;
    static uint32 hash(const SorterByName& key, uint32 bucketCount);

    const MetaClass* metaClass;
};

// Element of the by-id table: records with the same class id are equal.
struct SorterByCID
{
    SorterByCID(const MetaClass* metaClass = nullptr) : metaClass(metaClass) {}
    bool operator==(const SorterByCID& other) const;
    static uint32 hash(const SorterByCID& key, uint32 bucketCount);

    const MetaClass* metaClass;
};

} // namespace MetaClasses

} // namespace Quelmarsh
