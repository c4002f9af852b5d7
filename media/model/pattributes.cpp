/*
 * Holds a medium's attributes as an id-sorted array of entries and moves them to and from archives
 * and streams. Lookups and changes go through the array's id search; set finds or makes the entry,
 * then writes the value, leaving objects to storeObject. The behaviour word decides whether empty
 * values stay, objects are shared, removal leaves a mark and transient entries are stored. By
 * default a removed entry stays as a mark, hidden from contains and get but still counted and
 * reached by index. Archive and stream forms both pass through a temporary attribute list.
 */
#include "media/model/pattributes.h"

#include "base/iptr.h"
#include "cm/cmvariant.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/istreamproxy.h"
#include "media/model/porderedarray.h"
#include "media/model/pstringidmediaattribute.h"

namespace Quelmarsh::QmMedia
{

namespace
{

// The cast selects the IAttributes base, whose address is what a request for that id has to get.
FUnknown* createEmptySetInterface()
{
    return static_cast<IAttributes*>(new PAttributes);
}

constexpr const char8* kEntryList = "PAttr";
constexpr const char8* kStreamedSet = "PAttributes";

bool isEmptyValue(const FVariant& value)
{
    const uint16 kind = value.getKind();
    return kind == FVariant::kEmpty || (kind == FVariant::kObject && !value.getObject());
}

} // namespace

MetaClass PAttributes::metaClassRecord("QmMedia::PAttributes", &createCmObject<PAttributes>, nullptr,
                                       &CmObject::metaClassRecord);
MetaClass PAttributes::interfaceRecord(nullptr, &createEmptySetInterface, &IAttributes::iid);

PAttributes::PAttributes(const PAttributes& other)
    : CmObject(), IAttributes(), IStreamable(), behaviour(other.behaviour)
{
    if (!other.entries) return;
    POrderedArray& copies = ensureEntries();
    for (int32 i = 0; i < other.entries->getCount(); ++i)
        copies.add(other.entries->entryAt(i)->clone());
}

PAttributes::~PAttributes()
{
    if (entries) entries->release();
}

tresult PAttributes::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    if (interfaceId == IAttributes::iid)
    {
        *object = static_cast<IAttributes*>(this);
        addRef();
        return kResultOk;
    }
    if (interfaceId == IStreamable::iid)
    {
        *object = static_cast<IStreamable*>(this);
        addRef();
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

PAttributes* PAttributes::fromInterface(IAttributes* attributes)
{
    return castToObject<PAttributes>(attributes);
}

POrderedArray& PAttributes::ensureEntries()
{
    if (!entries) entries = new POrderedArray;
    return *entries;
}

// --- Lookups and changes ---------------------------------------------------------------

bool PAttributes::contains(const char8* id)
{
    // A removed mark is still found by id, so the flag has to be tested before the entry counts as
    // present.
    PStringIDMediaAttribute* entry = entries ? entries->findId(id) : nullptr;
    return entry && !(entry->getEntryFlags() & kRemoved);
}

tresult PAttributes::get(const char8* id, FVariant& value)
{
    PStringIDMediaAttribute* entry = entries ? entries->findId(id) : nullptr;
    if (!entry || (entry->getEntryFlags() & kRemoved)) return kResultFalse;
    return entry->copyValueTo(value) ? kResultOk : kResultFalse;
}

tresult PAttributes::set(const char8* id, const FVariant& value, uint32 flags)
{
    // With the default behaviour an empty value means removal. The result of remove is dropped, so
    // an unknown id answers kResultOk as well.
    if (isEmptyValue(value) && !(behaviour & kKeepEmptyValues))
    {
        remove(id);
        return kResultOk;
    }
    if (!id) return kResultOk;

    // kStoreOwnedCopy directs this one call, so it is kept out of the entry's flag word;
    // storeObject gets the unmasked flags.
    const uint32 storedFlags = flags & ~uint32(kStoreOwnedCopy);
    POrderedArray& array = ensureEntries();
    const int32 index = array.indexOfId(id);
    // An unknown id gives index -1, for which entryAt has to answer null.
    PStringIDMediaAttribute* entry = array.entryAt(index);
    if (entry && !(entry->getEntryFlags() & kRemoved))
    {
        entry->setEntryFlags(storedFlags);
    }
    else
    {
        // A removed mark gives way to a fresh entry in its place.
        if (entry) array.removeAt(index);
        // The id is fixed before add, which needs it to find the sorted place; the value can
        // follow, since it has no part in the order.
        entry = new PStringIDMediaAttribute(id, storedFlags);
        array.add(entry);
    }

    switch (value.getKind())
    {
    case FVariant::kEmpty:
        entry->emptyValue();
        break;
    case FVariant::kInteger:
        entry->setInt(value.getInt());
        break;
    case FVariant::kFloat:
        entry->setFloat(value.getFloat());
        break;
    case FVariant::kString8:
        entry->setString8(value.getString8());
        break;
    case FVariant::kString16:
        entry->setString16(value.getString16());
        break;
    case FVariant::kObject:
        storeObject(*entry, value, flags);
        break;
    default:
        break;
    }
    return kResultOk;
}

void PAttributes::storeObject(PStringIDMediaAttribute& entry, const FVariant& value, uint32 flags)
{
    FUnknown* object = value.getObject();
    if (!object)
    {
        entry.emptyValue();
        return;
    }
    CmObject* cm = castToObject<CmObject>(object);
    // Set flags of 0 make the entry the owner of every object. With kShareObjects the object is
    // shared instead, unless the call passes kStoreOwnedCopy.
    const bool ownedCopy = (flags & kStoreOwnedCopy) || !(behaviour & kShareObjects);
    if (ownedCopy)
    {
        // The entry takes over one reference: the caller's, unless its variant owns
        // the object and keeps its own.
        if (value.isOwner()) object->addRef();
        entry.emptyValue();
        if (cm)
            entry.setObject(cm, FAttributeValue::kOwned);
        else
            entry.setInterface(object, FAttributeValue::kOwned);
        return;
    }
    entry.emptyValue();
    if (cm)
        entry.setObject(cm, FAttributeValue::kCounted);
    else
        entry.setInterface(object, FAttributeValue::kCounted);
}

tresult PAttributes::remove(const char8* id)
{
    const int32 index = entries ? entries->indexOfId(id) : -1;
    if (index < 0) return kResultFalse;
    if (behaviour & kRemoveForReal)
    {
        entries->removeAt(index);
        return kResultOk;
    }
    // The mark keeps the entry in the array, so removing the same id again still answers
    // kResultOk, where kRemoveForReal gives kResultFalse once no entry is left.
    PStringIDMediaAttribute* entry = entries->entryAt(index);
    entry->setEntryFlags(entry->getEntryFlags() | kRemoved);
    entry->emptyValue();
    return kResultOk;
}

int32 PAttributes::count()
{
    // Marks are included, so loops over the indexes have to expect them.
    return entries ? entries->getCount() : 0;
}

const char8* PAttributes::nameAt(int32 index)
{
    PStringIDMediaAttribute* entry = entries ? entries->entryAt(index) : nullptr;
    return entry ? entry->getName() : nullptr;
}

const char8* PAttributes::getAt(int32 index, uint32& flags, FVariant* value)
{
    PStringIDMediaAttribute* entry = entries ? entries->entryAt(index) : nullptr;
    if (!entry) return nullptr;
    // Written before the value is read, so the caller has the flags even when a value that cannot
    // be copied makes the answer null.
    flags = entry->getEntryFlags();
    if (value && !entry->copyValueTo(*value)) return nullptr;
    return entry->getName();
}

tresult PAttributes::getFlags(const char8* id, uint32& flags)
{
    PStringIDMediaAttribute* entry = entries ? entries->findId(id) : nullptr;
    if (!entry) return kResultFalse;
    flags = entry->getEntryFlags();
    return kResultOk;
}

tresult PAttributes::setFlags(const char8* id, uint32 flags)
{
    PStringIDMediaAttribute* entry = entries ? entries->findId(id) : nullptr;
    if (!entry) return kResultFalse;
    // The whole word is replaced, so leaving out kRemoved lifts the mark; the emptied value does
    // not come back.
    entry->setEntryFlags(flags & ~uint32(kStoreOwnedCopy));
    return kResultOk;
}

// --- Equality and order ------------------------------------------------------------------

bool PAttributes::valuesFoundIn(IAttributes& other)
{
    const int32 total = count();
    for (int32 i = 0; i < total; ++i)
    {
        PStringIDMediaAttribute* entry = entries->entryAt(i);
        if (entry->getEntryFlags() & kRemoved) continue;
        FVariant mine;
        // An entry that yields no value is passed over, so a set that has it can equal one that
        // lacks it.
        if (!entry->copyValueTo(mine)) continue;
        FVariant theirs;
        if (other.get(entry->getName(), theirs) != kResultOk) return false;
        if (CmVariant::compareFVariants(mine, theirs, false, 0) != 0) return false;
    }
    return true;
}

bool PAttributes::hasEqualValues(PAttributes& other)
{
    // One direction is not enough: a=1 is found in a=1, b=2, but the reverse fails at b. Flags are
    // not compared.
    return valuesFoundIn(other) && other.valuesFoundIn(*this);
}

int32 PAttributes::compare(const CmObject* other) const
{
    if (other == this) return 0;
    if (!other || !other->isTypeOf(getFClassID(), true)) return 1;
    // Reading values changes nothing; the lookups are merely not const.
    auto* self = const_cast<PAttributes*>(this);
    auto* that = const_cast<PAttributes*>(static_cast<const PAttributes*>(other));
    if (self->hasEqualValues(*that)) return 0;
    return this < other ? 1 : -1;
}

// --- Stored forms ---------------------------------------------------------------------------

bool PAttributes::storeAttributes(FAttributes* list)
{
    if (!list) return false;
    const int32 total = count();
    for (int32 i = 0; i < total; ++i)
    {
        PStringIDMediaAttribute* entry = entries->entryAt(i);
        const uint32 flags = entry->getEntryFlags();
        // kNeverStored is tested first and holds even when kWriteTransient is on.
        if (flags & kNeverStored) continue;
        if ((flags & kTransient) && !(behaviour & kWriteTransient)) continue;
        list->addToObjectList(kEntryList, entry, false);
    }
    return true;
}

bool PAttributes::restoreAttributes(FAttributes* list)
{
    if (!list) return false;
    // The old entries go before the list is read, so a list without any leaves the set empty and
    // still answers true.
    if (entries) entries->removeAll();
    list->rewindListCursor(kEntryList);
    // A foreign object ends the entries.
    while (CmObject* entry = list->getNextListObject(kEntryList, PStringIDMediaAttribute::getFClassID()))
        ensureEntries().add(entry);
    return true;
}

bool PAttributes::store(FArchive* archive)
{
    IPtr<FAttributes> list = owned(new FAttributes);
    storeAttributes(list);
    return list->saveBinary(archive);
}

bool PAttributes::restore(FArchive* archive)
{
    IPtr<FAttributes> list = owned(new FAttributes);
    // A failed load ends here, before restoreAttributes drops the present entries.
    if (!list->loadBinary(archive)) return false;
    return restoreAttributes(list);
}

tresult PAttributes::write(IBStream* stream)
{
    if (!stream) return kResultFalse;
    IPtr<IStreamProxy> proxy = owned(new IStreamProxy(stream));
    FBinArchive archive(proxy, FBinArchive::kWriting);
    IPtr<FAttributes> list = owned(new FAttributes);
    list->addToObjectList(kStreamedSet, this, false);

    const uint32 previous = behaviour;
    // Switched on for this write alone, because storeAttributes reads it; the old word comes back
    // whether or not the write succeeded.
    behaviour |= kWriteTransient;
    const bool written = archive.write(*list);
    behaviour = previous;
    return written ? kResultOk : kResultFalse;
}

tresult PAttributes::read(IBStream* stream)
{
    if (!stream) return kResultFalse;
    IPtr<IStreamProxy> proxy = owned(new IStreamProxy(stream));
    FBinArchive archive(proxy, FBinArchive::kReading);
    IPtr<FAttributes> list = owned(new FAttributes);
    if (!archive.read(*list)) return kResultFalse;
    // The stream's set is read into a separate object first, so a failure up to the check below
    // leaves the present entries as they were.
    IPtr<CmObject> object = owned(list->getNextListObject(kStreamedSet, getFClassID()));
    if (!object) return kResultFalse;

    auto* read = static_cast<PAttributes*>(object.get());
    if (entries) entries->release();
    // The array moves over rather than being copied. A set read without one gives a new, empty
    // array.
    entries = read->entries ? read->entries : new POrderedArray;
    // Cleared so that the temporary set's destructor does not release the array this set has just
    // taken.
    read->entries = nullptr;
    return kResultOk;
}

} // namespace Quelmarsh::QmMedia
