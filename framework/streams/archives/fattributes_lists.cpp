// The list values of an attribute list: typed lists read through a cursor.
#include "base/fstring.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"

namespace Quelmarsh
{

namespace
{

// The item at the cursor, the cursor advanced; at the end the cursor goes back to 0.
template <class T>
bool readNextItem(FAttrList& list, const TArray<T>& items, T& out)
{
    // An empty list takes this branch at once, and so does a negative cursor, which is thereby
    // repaired. With two items the calls read index 0 and 1, the third resets and answers false,
    // and a fourth would start over at index 0.
    if (list.cursor < 0 || list.cursor >= items.total())
    {
        list.cursor = 0;
        return false;
    }
    out = items.at(list.cursor++);
    return true;
}

// Reads at full width and narrows only after a successful read, so out keeps its value when the
// list is missing or at its end. Narrowing drops the high bits: 70000 read into an int16 gives
// 70000 - 65536 = 4464.
template <class T>
bool getNextInt(FIntList* list, T& out)
{
    int64 value = 0;
    if (!list || !readNextItem(*list, list->items, value)) return false;
    out = static_cast<T>(value);
    return true;
}

} // namespace

template <class List>
List* FAttributes::listNamed(const char8* name) const
{
    // The cast relies on the class test in objectNamed, which also accepts derived classes. Asking
    // for FAttrList therefore finds a list of whichever item type derives from it.
    return static_cast<List*>(objectNamed(name, List::getFClassID()));
}

template <class List, class... Args>
List* FAttributes::listFor(const char8* name, Args... constructorArguments)
{
    // An existing list is reused as it is and the constructor arguments are ignored, so callers
    // that care about the ownership mode compare it before coming here.
    if (List* existing = listNamed<List>(name)) return existing;
    auto* made = new List(constructorArguments...);
    // Storing under the name replaces a value of another kind in place. The entry takes over the
    // reference from new; the returned pointer carries none for the caller.
    storeObjectValue(name, made, kOwned);
    return made;
}

bool FAttributes::appendToIntList(const char8* name, int64 value)
{
    listFor<FIntList>(name)->items.add(value);
    return true;
}

bool FAttributes::getNextListInt(const char8* name, int64& out)
{
    return getNextInt(listNamed<FIntList>(name), out);
}

bool FAttributes::getNextListInt(const char8* name, int32& out)
{
    return getNextInt(listNamed<FIntList>(name), out);
}

bool FAttributes::getNextListInt(const char8* name, int16& out)
{
    return getNextInt(listNamed<FIntList>(name), out);
}

bool FAttributes::appendToFloatList(const char8* name, double value)
{
    listFor<FFloatList>(name)->items.add(value);
    return true;
}

bool FAttributes::getNextListFloat(const char8* name, double& out)
{
    FFloatList* list = listNamed<FFloatList>(name);
    return list && readNextItem(*list, list->items, out);
}

bool FAttributes::appendToStringList(const char8* name, const char16* text, bool copy)
{
    if (!text) return false;
    FStringList* existing = listNamed<FStringList>(name);
    // One flag covers the whole list, so copied and lent texts cannot be mixed. The first append
    // fixes the mode: after one with copy set, a later call without it is refused.
    if (existing && existing->ownsStrings != copy) return false;
    FStringList* list = existing ? existing : listFor<FStringList>(name, copy);
    list->append(text, copy, false);
    return true;
}

bool FAttributes::appendText8(const char8* name, const char8* text)
{
    if (!text) return false;
    FStringList* existing = listNamed<FStringList>(name);
    if (existing && !existing->ownsStrings) return false;
    String wide(text);
    wide.toWideString(0);
    // An empty text is still a valid item; the literal makes sure append gets a terminated text
    // for it.
    const char16* converted = wide.isEmpty() ? u"" : wide.text16();
    FStringList* list = existing ? existing : listFor<FStringList>(name, true);
    list->append(converted, true, true);
    return true;
}

bool FAttributes::getNextListString(const char8* name, std::u16string& out)
{
    FStringList* list = listNamed<FStringList>(name);
    return list && list->readNext(out);
}

bool FAttributes::getNextListString(const char8* name, String& out)
{
    std::u16string text;
    // Delegates to the UTF-16 overload, so both share one cursor, and out is assigned only after a
    // successful read.
    if (!getNextListString(name, text)) return false;
    out.assign(text.c_str());
    return true;
}

bool FAttributes::addToObjectList(const char8* name, CmObject* object, bool owned)
{
    if (!object) return false;
    FObjectList* existing = listNamed<FObjectList>(name);
    // No reference is added in this method, so the flag tells whose reference the list will hold.
    // When the answer is false, an owned reference stays with the caller.
    if (existing && existing->isOwning() != owned) return false;
    FObjectList* list = existing ? existing : listFor<FObjectList>(name, owned);
    return list->items.add(object);
}

CmObject* FAttributes::getNextListObject(const char8* name, const char8* className)
{
    FObjectList* list = listNamed<FObjectList>(name);
    if (!list) return nullptr;
    if (list->cursor < 0 || list->cursor >= list->items.getCount())
    {
        list->cursor = 0;
        return nullptr;
    }
    // The cursor moves before the item is tested. Null therefore does not have to mean the end: a
    // null item or one of another class is skipped, and the next call reads the item after it.
    CmObject* item = list->items.at(list->cursor++);
    if (item && item->isTypeOf("FXmlObject", true)) item = static_cast<FXmlObject*>(item)->getObject();
    if (!item || (className && !item->isTypeOf(className, true))) return nullptr;
    // Counted on the live object, not on the proxy, so the caller releases exactly what it was
    // given.
    item->addRef();
    return item;
}

FAttributes* FAttributes::findInstanceAttributes(const char8* name, const char8* className)
{
    FObjectList* list = listNamed<FObjectList>(name);
    if (!list) return nullptr;
    // The search starts at index 0 whatever the cursor says, so repeating the call finds the same
    // proxy again.
    for (int32 i = 0; i < list->items.getCount(); ++i)
    {
        CmObject* item = list->items.at(i);
        if (!item || !item->isTypeOf("FXmlObject", true)) continue;
        auto* proxy = static_cast<FXmlObject*>(item);
        if (className && !proxy->isClass(className)) continue;
        // With the match at index 2 the cursor becomes 3, so getNextListObject continues behind
        // the proxy. Without a match it goes back to 0.
        list->cursor = i + 1;
        return proxy->getAttributes();
    }
    list->cursor = 0;
    return nullptr;
}

bool FAttributes::addToSubList(const char8* name, FAttributes* list)
{
    // The null test comes first, so a null list neither creates the entry nor replaces what is
    // stored there.
    return list && listFor<FSubList>(name)->items.add(list);
}

FAttributes* FAttributes::getNextSubList(const char8* name)
{
    FSubList* list = listNamed<FSubList>(name);
    if (!list) return nullptr;
    if (list->cursor < 0 || list->cursor >= list->items.getCount())
    {
        list->cursor = 0;
        return nullptr;
    }
    FAttributes* nested = list->at(list->cursor++);
    nested->addRef();
    return nested;
}

bool FAttributes::restoreFromSubList(const char8* name, CmObject* object)
{
    FAttributes* nested = getNextSubList(name);
    if (!nested) return false;
    // The nested list counts as read even when the object is null or refuses to restore; the next
    // call moves on to the following one.
    bool restored = object && object->restoreAttributes(nested);
    nested->release();
    return restored;
}

bool FAttributes::addStoredObjectToSubList(const char8* name, CmObject* object, bool convert)
{
    if (!object) return false;
    auto* list = new FAttributes;
    if (!object->storeAttributes(list))
    {
        // Drops the only reference made here, and with it whatever the object stored before it
        // refused. The named list has not been touched yet.
        list->release();
        return false;
    }
    if (convert) list->makeSelfContained();
    // Passes the reference from new on to the sub list, so there is no release on this path.
    return addToSubList(name, list);
}

uint32 FAttributes::listCount(const char8* name) const
{
    FAttrList* list = listNamed<FAttrList>(name);
    return list ? list->count() : 0;
}

bool FAttributes::rewindListCursor(const char8* name)
{
    FAttrList* list = listNamed<FAttrList>(name);
    if (!list) return false;
    list->cursor = 0;
    return true;
}

// Only cursors change; the items stay, despite the name. Nested lists are entered recursively,
// both those held directly and those inside an FSubList, which needs its own cursor reset as well
// and so is tested ahead of the general FAttrList case.
void FAttributes::clearLists()
{
    for (int32 i = 0; i < count(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        CmObject* object = entry ? entry->getObject() : nullptr;
        if (!object) continue;
        if (object->isTypeOf("FAttributes", true))
            static_cast<FAttributes*>(object)->clearLists();
        else if (object->isTypeOf("FSubList", true))
        {
            auto* list = static_cast<FSubList*>(object);
            list->cursor = 0;
            for (int32 n = 0; n < list->items.getCount(); ++n)
                list->at(n)->clearLists();
        }
        else if (object->isTypeOf("FAttrList", true))
            static_cast<FAttrList*>(object)->cursor = 0;
    }
}

} // namespace Quelmarsh
