/*
 * Builds class records that enter themselves in the class factory, and supplies the equality and
 * hash functions for tables keyed by name or class id. An alias record shares the create function
 * of an existing one and changes the name its objects are stored under. Ancestry questions are
 * answered by walking the parent links.
 */
#include "base/metaclass.h"

#include "base/classfactory.h"

#include <cstring>

namespace Quelmarsh
{

namespace
{
void registerWithFactory(MetaClass* record)
{
    // With no factory instance the record is simply left unregistered.
    if (ClassFactory* factory = ClassFactory::instance()) factory->registerClass(record);
}
} // namespace

MetaClass::MetaClass(const char8* name, CreateFunction create, const FUID* classId, const MetaClass* parent,
                     uint16 flags, int16 version)
    : name(name), persistentName(name), create(create), parent(parent), flags(flags), version(version)
{
    if (classId) this->classId = *classId;
    if (create || parent) registerWithFactory(this);
}

// Only the create function and version are copied; without a parent, isDerivedFrom on the alias
// matches the alias name alone.
MetaClass::MetaClass(const char8* alias, MetaClass& existing)
    : name(alias), persistentName(alias), create(existing.create), parent(nullptr), flags(0),
      version(existing.version)
{
    // The existing record keeps its lookup name; a second alias would replace this persistent
    // name.
    existing.persistentName = alias;
    if (create) registerWithFactory(this);
}

bool MetaClass::isDerivedFrom(const char8* className) const
{
    if (!className) return false;
    for (const MetaClass* record = this; record; record = record->parent)
        if (record->name && std::strcmp(record->name, className) == 0) return true;
    return false;
}

namespace MetaClasses
{

// Entries lacking a record or a name equal nothing, not even themselves.
bool SorterByName::operator==(const SorterByName& other) const
{
    return metaClass && other.metaClass && metaClass->getName() && other.metaClass->getName() &&
           std::strcmp(metaClass->getName(), other.metaClass->getName()) == 0;
}

uint32 SorterByName::hash(const SorterByName& key, uint32 bucketCount)
{
    // Reducing at every step keeps the value below the bucket count, which must not be 0. "AB" in
    // 100 buckets gives 65, then (65 * 64 + 66) % 100 = 26.
    uint32 h = 0;
    if (!key.metaClass || !key.metaClass->getName()) return 0;
    for (const char8* c = key.metaClass->getName(); *c; ++c)
        h = (h * 64 + static_cast<uint32>(static_cast<int8>(*c))) % bucketCount;
    return h;
}

bool SorterByCID::operator==(const SorterByCID& other) const
{
    return metaClass && other.metaClass && metaClass->getClassID() == other.metaClass->getClassID();
}

uint32 SorterByCID::hash(const SorterByCID& key, uint32 bucketCount)
{
    if (!key.metaClass) return 0;
    const FUID& id = key.metaClass->getClassID();
    return (id.getLong1() + id.getLong2() + id.getLong3() + id.getLong4()) % bucketCount;
}

} // namespace MetaClasses
} // namespace Quelmarsh
