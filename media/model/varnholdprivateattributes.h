#pragma once

#include "base/frwlock.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "framework/services/ilogwriter.h"
#include "media/model/attributerecord.h"
#include "media/model/iuserattribute.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

// The attribute records of one media service facade, in registration order, under a
// read-write lock. Ids are unique (whole text, case-sensitive) and hold no blank;
// display names are unique when registered.
//
// Lookups add no reference: a record stays alive as long as the registry, even after
// it was removed, so a pointer handed out never dangles. The write lock is never
// taken while the same thread holds the read lock (the lock cannot upgrade).
class VarnholdPrivateAttributes
{
public:
    // Receives the registration lines; a reference is held.
    explicit VarnholdPrivateAttributes(ILogWriter* logWriter = nullptr);
    ~VarnholdPrivateAttributes();
    VarnholdPrivateAttributes(const VarnholdPrivateAttributes&) = delete;
    VarnholdPrivateAttributes& operator=(const VarnholdPrivateAttributes&) = delete;

    // Ids that makeUserAttribute refuses; filled before the registry is in use.
    void addReservedUserAttributeId(const char8* id);

    // 0 when the record is registered, or another thread registered the id meanwhile;
    // 1 for a missing display name, an invalid or registered id, or a display name
    // taken also with the type's name added. The offered converter is not used:
    // records always get the converters of their id or type.
    int32 _registerAttribute(const char8* id, const char16* displayName, int32 type, int16 precision,
                             uint32 flags, IAttributeValueConverter* converter, IHostClasses* objectFactory);

    // The record of an id ("url" stands for "FilePath"), or null; no reference added.
    IAttributeRecord* findAttribute(const char8* id);
    // The record of a display name, or null; no reference added.
    IAttributeRecord* findByDisplayName(const char16* displayName);
    // The registered records in registration order, each with a reference of the list.
    std::vector<IPtr<IAttributeRecord>> getRecords();

    // A new user attribute (count 1) of an id that is neither registered nor reserved, or null.
    IUserAttribute* makeUserAttribute(const UserAttributeInfo& info);

    // Takes the record of an id out of the registry; it is released with the registry.
    bool removeAttribute(const char8* id);
    // Gives a registered record a new display name; false for a foreign record or no name.
    bool renameAttribute(IAttributeRecord* record, const char16* displayName);

    // The lock over the records, for callers that hold it across several calls (the
    // facade's attribute guards); never taken for writing while reading on one thread.
    Base::Thread::FRwLock& recordLock() { return lock; }

    // Not null, not empty, no blank.
    static bool isValidAttributeId(const char8* id);
    // The name of a type code -1..6, else null.
    static const char16* attributeTypeName(int32 type);

private:
    AttributeRecord* findLocked(const char8* id) const;

    std::vector<IPtr<AttributeRecord>> records;
    std::vector<IPtr<AttributeRecord>> retired; // removed, kept until the registry dies
    std::vector<String> reservedUserAttributeIds;
    IPtr<ILogWriter> logWriter;
    Base::Thread::FRwLock lock{"FRwLock"};
};

} // namespace Quelmarsh::QmMedia
