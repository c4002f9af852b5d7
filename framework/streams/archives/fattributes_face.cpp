// The component face of an attribute list: values through FVariant.
#include "base/fvariant.h"
#include "cm/cmdelegatingunknown.h"
#include "cm/cmstring.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"

#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

namespace
{

// Allocates length + 1 characters and writes the terminator itself, so the source needs only
// length readable characters. Three UTF-16 units, for example, take (3 + 1) * 2 = 8 bytes. The
// block belongs to the caller, which here hands it to a variant.
template <class Char>
Char* heapCopy(const Char* text, size_t length)
{
    auto* copy = static_cast<Char*>(std::malloc((length + 1) * sizeof(Char)));
    std::memcpy(copy, text, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

// Hands out a copy of a CmString's text that the variant owns; the string stays.
bool passCopyOf(CmString& string, FVariant& value)
{
    // Tested before the variant is cleared, so an empty string answers false and leaves the
    // previous value in place.
    if (string.isEmpty()) return false;
    value.clear();
    if (string.isWideString())
        value.adoptString16(heapCopy(string.text16(), size_t(string.length())));
    else
        value.adoptString8(heapCopy(string.text8(), size_t(string.length())));
    return true;
}

} // namespace

void assignVariantObject(FVariant& variant, FUnknown* object)
{
    // Clearing comes first so that what the variant held is given up before the new pointer
    // replaces it. The false flag marks the object as lent.
    variant.clear();
    variant.setObject(object, false);
}

tresult FAttributes::setValue(const char8* name, FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return storeValue(name, value.getInt()) ? kResultOk : kResultFalse;
    case FVariant::kFloat:
        return setFloat(name, value.getFloat()) ? kResultOk : kResultFalse;
    case FVariant::kString8:
        // The default copy argument applies here and for UTF-16, so the entry does not depend on
        // the variant's buffer after the call.
        return setText8(name, value.getString8()) ? kResultOk : kResultFalse;
    case FVariant::kString16:
        return setUnicode(name, value.getString16()) ? kResultOk : kResultFalse;
    case FVariant::kObject:
    {
        FUnknown* unknown = value.getObject();
        if (!unknown)
        {
            remove(name);
            return kResultFalse;
        }
        if (CmObject* object = cmObjectBehind(unknown))
        {
            // Read once, because the same flag picks the storage mode and decides whether the
            // variant must let go. With kOwned the entry takes over the variant's reference;
            // leaving the flag set would give that one reference two owners.
            bool owned = value.isOwner();
            storeObjectValue(name, object, owned ? kOwned : kBorrowed);
            if (owned) value.setOwner(false);
            return kResultOk;
        }
        // The new wrapper's first reference goes to the entry through kOwned. The variant's owner
        // flag is not touched, so the variant keeps whatever reference it had to the wrapped
        // object.
        storeObjectValue(name, new CmDelegatingUnknown(unknown), kOwned);
        return kResultOk;
    }
    default:
        return kResultFalse;
    }
}

// The variant is cleared only once there is a value to put in, so each kResultFalse leaves it as
// it was.
tresult FAttributes::getValue(const char8* name, FVariant& value)
{
    FStringIDAttribute* entry = findValue(name);
    if (!entry) return kResultFalse;
    switch (entry->kind())
    {
    case FAttributeValue::kInt:
        value.clear();
        value.setInt(entry->getInt64());
        return kResultOk;
    case FAttributeValue::kFloat:
        value.clear();
        value.setFloat(entry->getFloat());
        return kResultOk;
    case FAttributeValue::kText:
        value.clear();
        if (entry->isWideString())
            value.setString16(entry->getString16());
        else
            value.setString8(entry->getString8());
        return kResultOk;
    case FAttributeValue::kObject:
    {
        CmObject* object = entry->getObject();
        // A proxy may have no live object to give. The null test follows the unwrapping so that it
        // covers both an empty entry and such a proxy.
        if (object && object->isTypeOf("FXmlObject", true))
            object = static_cast<FXmlObject*>(object)->getObject();
        if (!object) return kResultFalse;
        assignVariantObject(value, object);
        return kResultOk;
    }
    default:
        return kResultFalse;
    }
}

tresult FAttributes::appendToList(const char8* name, FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kInteger:
        return appendToIntList(name, value.getInt()) ? kResultOk : kResultFalse;
    case FVariant::kFloat:
        return appendToFloatList(name, value.getFloat()) ? kResultOk : kResultFalse;
    case FVariant::kString8:
        return appendText8(name, value.getString8()) ? kResultOk : kResultFalse;
    case FVariant::kString16:
        return appendToStringList(name, value.getString16(), true) ? kResultOk : kResultFalse;
    case FVariant::kObject:
    {
        CmObject* object = cmObjectBehind(value.getObject());
        if (!object) return kResultFalse;
        // For an object list this flag must match the mode of the list already there. After a
        // first add with a lent object, an owned one is refused by addToObjectList and the variant
        // keeps its reference.
        bool owned = value.isOwner();
        bool appended = false;
        if (object->isTypeOf("FAttributes", true))
        {
            // Nested lists are always owned: a lent one gets a reference of the list's own.
            if (!owned) object->addRef();
            appended = addToSubList(name, static_cast<FAttributes*>(object));
            // Undoes the reference added above, so a refused add leaves the count unchanged.
            if (!appended && !owned) object->release();
        }
        else
            appended = addToObjectList(name, object, owned);
        // The variant gives its reference up only when the list took it.
        if (appended && owned) value.setOwner(false);
        return appended ? kResultOk : kResultFalse;
    }
    default:
        return kResultFalse;
    }
}

// The class of the held list decides how the next item is read and who owns it in the variant. The
// position lives in the list, so readers of one name share it. An integer list of two items
// answers success, success, kResultFalse, then success again with the first item.
tresult FAttributes::nextFromList(const char8* name, FVariant& value)
{
    CmObject* held = objectOf(findValue(name));
    if (!held) return kResultFalse;
    if (held->isTypeOf("FIntList", true))
    {
        int64 item = 0;
        if (!getNextListInt(name, item)) return kResultFalse;
        value.clear();
        value.setInt(item);
        return kResultOk;
    }
    if (held->isTypeOf("FFloatList", true))
    {
        double item = 0;
        if (!getNextListFloat(name, item)) return kResultFalse;
        value.clear();
        value.setFloat(item);
        return kResultOk;
    }
    if (held->isTypeOf("FSubList", true))
    {
        // This call returns a reference meant for its caller; the true flag below passes it on to
        // the variant, so nothing is released here.
        FAttributes* nested = getNextSubList(name);
        if (!nested) return kResultFalse;
        value.clear();
        value.setObject(nested, true);
        return kResultOk;
    }
    if (held->isTypeOf("FStringList", true))
    {
        // Read directly instead of through getNextListString, which fills a string of its own: the
        // variant is to point at the text inside the list.
        auto* list = static_cast<FStringList*>(held);
        if (list->cursor < 0 || list->cursor >= list->items.total())
        {
            list->cursor = 0;
            return kResultFalse;
        }
        const char16* text = list->items.at(list->cursor++);
        // The cursor has already moved on, so after a null item the next call continues with the
        // one behind it.
        if (!text) return kResultFalse;
        value.clear();
        value.setString16(text);
        return kResultOk;
    }
    // Objects that are no list at all also get here; getNextListObject finds no FObjectList under
    // the name then and answers null.
    CmObject* object = getNextListObject(name, "CmObject");
    if (!object) return kResultFalse;
    tresult result = kResultOk;
    if (object->isTypeOf("CmString", true))
        result = passCopyOf(*static_cast<CmString*>(object), value) ? kResultOk : kResultFalse;
    else
        assignVariantObject(value, object);
    // The list (or the proxy behind the item) keeps the object alive.
    object->release();
    return result;
}

tresult FAttributes::rewindAllLists()
{
    clearLists();
    return kResultOk;
}

tresult FAttributes::copyBinary(const char8* name, void* buffer, uint32 size)
{
    return getBinary(name, buffer, size) ? kResultOk : kResultFalse;
}

} // namespace Quelmarsh
