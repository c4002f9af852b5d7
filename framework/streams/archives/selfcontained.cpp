// Making an attribute list independent of the objects and memory it borrows.
#include "cm/cmhashtable.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"
#include "framework/streams/fmemorystream.h"

namespace Quelmarsh
{

namespace
{

constexpr int32 kIdentityTableBuckets = 50;

// An object list whose items are all proxies (one made for every live object); null
// when an object refuses to store itself.
FObjectList* proxiesOf(FObjectList& list, CmHashTable& table)
{
    auto* converted = new FObjectList(true);
    for (int32 i = 0; i < list.items.getCount(); ++i)
    {
        CmObject* item = list.items.at(i);
        // Both ways hand the new list exactly one reference per item: a proxy already in the list
        // gets an extra one, and fromObject returns one for the caller.
        if (item->isTypeOf("FXmlObject", true))
            item->addRef();
        else if (!(item = FXmlInstance::fromObject(item, table)))
        {
            // The source list has not been touched, so the entry still holds its live objects
            // after a refusal.
            converted->release();
            return nullptr;
        }
        converted->items.add(item);
    }
    return converted;
}

// Replaces the entry's object by the one given, which the entry then owns.
void replaceOwned(FStringIDAttribute& entry, CmObject* replacement)
{
    entry.setObject(replacement, FAttributeValue::kOwned);
}

} // namespace

bool FAttributes::makeSelfContained()
{
    // The table lives for this call alone, so repeated objects are recognised within this list and
    // whatever is nested in it, not across separate calls.
    CmHashTable table(kIdentityTableBuckets);
    table.setHashFunction(&hashArchiveObject);
    table.setOwnership(CmContainer::kShared);
    return makeSelfContained(table);
}

// Works in place and recursively: fromObject stores an object into a new list and calls back here
// with the same table, which is how deeper objects get converted too. After a false return, the
// entries handled before the refusal stay converted.
bool FAttributes::makeSelfContained(CmHashTable& table)
{
    for (int32 i = 0; i < count(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        if (!entry) continue;
        if (entry->isLentText())
        {
            entry->makeOwned();
            continue;
        }
        CmObject* object = entry->kind() == FAttributeValue::kObject ? entry->getObject() : nullptr;
        if (!object) continue;

        if (object->isTypeOf("FAttrList", true))
        {
            auto* list = static_cast<FAttrList*>(object);
            // An empty list has nothing to convert and stays in its entry as it is.
            if (list->count() == 0) continue;
            list->cursor = 0;
            if (object->isTypeOf("FObjectList", true))
            {
                FObjectList* converted = proxiesOf(*static_cast<FObjectList*>(object), table);
                if (!converted) return false;
                replaceOwned(*entry, converted);
            }
            else if (object->isTypeOf("FSubList", true))
            {
                auto* subList = static_cast<FSubList*>(object);
                for (int32 n = 0; n < subList->items.getCount(); ++n)
                    subList->at(n)->makeSelfContained(table);
            }
            else if (object->isTypeOf("FStringList", true))
                static_cast<FStringList*>(object)->ownTexts();
        }
        else if (object->isTypeOf("CmBuffer", true) || object->isTypeOf("FMemoryStream", true))
        {
            // A borrowed block gets a reference of the entry's own.
            if (!(entry->getFlags() & FAttributeValue::kOwnershipFlags))
                entry->setObject(entry->detachObject(), FAttributeValue::kCounted);
        }
        else if (object->isTypeOf("FAttrBuffer", true))
        {
            auto* buffer = static_cast<FAttrBuffer*>(object);
            auto* copy = new FMemoryStream;
            // The bytes are copied before replaceOwned swaps the FAttrBuffer out of the entry. The
            // result is an FMemoryStream, so another pass would take the block branch above.
            copy->writeRaw(buffer->data, int32(buffer->size));
            replaceOwned(*entry, copy);
        }
        else if (object->isTypeOf("FAttributes", true))
        {
            // Passing the same table on means that an object found both here and in the nested
            // list becomes one record and a reference to it.
            if (!static_cast<FAttributes*>(object)->makeSelfContained(table)) return false;
        }
        else if (!object->isTypeOf("FXmlObject", true))
        {
            FXmlObject* proxy = FXmlInstance::fromObject(object, table);
            if (!proxy) return false;
            replaceOwned(*entry, proxy);
        }
    }
    return true;
}

} // namespace Quelmarsh
