/*
 * Keeps attribute records in a list that lookups search from front to back. Lookups and listings
 * hold the read lock; adding, removing and renaming hold the write lock. Registration does its
 * lookups first, each under a read lock of its own, and asks for the write lock only once those
 * are released. User attributes are made here as well but not stored; their ids are only tested
 * against the records and the reserved ids.
 */
#include "media/model/varnholdprivateattributes.h"

#include "framework/services/logentry.h"
#include "media/model/userattribute.h"

#include <array>
#include <cstring>

namespace Quelmarsh::QmMedia
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

constexpr int32 kTraceLevel = 4;

// Indexed by type code plus one, so the order must follow the codes: -1 finds "Unknown" at 0 and 6
// finds "Object" at 7.
constexpr std::array<const char16*, 8> kTypeNames{u"Unknown",      u"Text", u"Integer Number", u"Yes/No",
                                                  u"Float Number", u"Url",  u"Depth",          u"Object"};

bool sameId(IAttributeRecord* record, const char8* id)
{
    return std::strcmp(record->getName(), id) == 0;
}

} // namespace

VarnholdPrivateAttributes::VarnholdPrivateAttributes(ILogWriter* logWriter) : logWriter(logWriter) {}

VarnholdPrivateAttributes::~VarnholdPrivateAttributes() = default;

void VarnholdPrivateAttributes::addReservedUserAttributeId(const char8* id)
{
    if (id) reservedUserAttributeIds.emplace_back(id);
}

bool VarnholdPrivateAttributes::isValidAttributeId(const char8* id)
{
    return id && *id && std::strchr(id, ' ') == nullptr;
}

const char16* VarnholdPrivateAttributes::attributeTypeName(int32 type)
{
    // The range test keeps the index within the eight names.
    if (type < kAttributeNone || type > kAttributeObject) return nullptr;
    return kTypeNames[static_cast<std::size_t>(type + 1)];
}

int32 VarnholdPrivateAttributes::_registerAttribute(const char8* id, const char16* displayName, int32 type,
                                                    int16 precision, uint32 flags,
                                                    IAttributeValueConverter* /*converter*/,
                                                    IHostClasses* objectFactory)
{
    // findAttribute takes and releases the read lock itself, so this must stay ahead of the write
    // guard below.
    if (!displayName || !isValidAttributeId(id) || findAttribute(id)) return 1;

    String name(displayName);
    if (findByDisplayName(name.text16()))
    {
        // A taken name gets its type added: a second "Gain" of type 3 becomes "Gain (Float
        // Number)". A type code without a name leaves the brackets empty.
        name.append(u" (");
        if (const char16* typeName = attributeTypeName(type)) name.append(typeName);
        name.append(u")");
        if (findByDisplayName(name.text16()))
        {
            logPrintf(logWriter.get(), "VarnholdPrivateAttributes::_registerAttribute: %s - exist by name\n",
                      id);
            return 1;
        }
    }
    // Written before the id is tested again below, so also when another thread won.
    if (gLogLevel.load() >= kTraceLevel)
        logPrintf(logWriter.get(), "VarnholdPrivateAttributes::_registerAttribute: %s - ADDED\n", id);

    FWriteGuard guard(lock);
    // Another thread may have registered the id since the first test, which ran under a lock
    // already released. Only this test and the push_back share one write lock, and that keeps ids
    // unique.
    if (findLocked(id)) return 0;
    records.push_back(
        owned(AttributeRecord::create(id, name.text16(), type, precision, flags, objectFactory)));
    return 0;
}

// Takes no lock itself: the caller must hold it for reading or writing. The registration calls it
// under the write lock, where findAttribute would ask for the read lock again.
AttributeRecord* VarnholdPrivateAttributes::findLocked(const char8* id) const
{
    for (const IPtr<AttributeRecord>& record : records)
        if (sameId(record.get(), id)) return record.get();
    return nullptr;
}

IAttributeRecord* VarnholdPrivateAttributes::findAttribute(const char8* id)
{
    if (!id) return nullptr;
    // The alias is resolved before the guard, so the nested call is the only one to take the lock.
    if (std::strcmp(id, "url") == 0) return findAttribute("FilePath");
    FReadGuard guard(lock);
    return findLocked(id);
}

std::vector<IPtr<IAttributeRecord>> VarnholdPrivateAttributes::getRecords()
{
    FReadGuard guard(lock);
    // Copied while the lock is held; the caller can then walk the list without it, and later
    // removals do not shorten it.
    return {records.begin(), records.end()};
}

IAttributeRecord* VarnholdPrivateAttributes::findByDisplayName(const char16* displayName)
{
    if (!displayName) return nullptr;
    FReadGuard guard(lock);
    for (const IPtr<AttributeRecord>& record : records)
        if (ConstString::strcmp16(record->getDisplayName(), displayName) == 0) return record.get();
    return nullptr;
}

IUserAttribute* VarnholdPrivateAttributes::makeUserAttribute(const UserAttributeInfo& info)
{
    if (!info.id) return nullptr;
    String id(info.id);
    // Record names are 8-bit, so the id is brought to the system code page before it is compared.
    id.toMultiByte(kCP_Default);
    const char8* id8 = id.text8();
    if (findAttribute(id8)) return nullptr;
    // Read without the lock, which is why the reserved ids must be complete before other threads
    // use the registry.
    for (const String& reserved : reservedUserAttributeIds)
        if (reserved.compare(id) == 0) return nullptr;
    return new UserAttribute(info);
}

bool VarnholdPrivateAttributes::removeAttribute(const char8* id)
{
    if (!id) return false;
    FWriteGuard guard(lock);
    for (auto it = records.begin(); it != records.end(); ++it)
    {
        if (!sameId(it->get(), id)) continue;
        // Moved to the retired list before the erase, so the reference is never dropped and
        // pointers from earlier lookups stay valid. The erase ends the use of the iterator, hence
        // the return right after it.
        retired.push_back(std::move(*it));
        records.erase(it);
        return true;
    }
    return false;
}

bool VarnholdPrivateAttributes::renameAttribute(IAttributeRecord* record, const char16* displayName)
{
    if (!record || !displayName) return false;
    FWriteGuard guard(lock);
    for (const IPtr<AttributeRecord>& own : records)
    {
        // Matched by address, not by id, so a record that was removed or belongs to another
        // registry is refused.
        if (static_cast<IAttributeRecord*>(own.get()) != record) continue;
        own->setDisplayName(displayName);
        return true;
    }
    return false;
}

} // namespace Quelmarsh::QmMedia
