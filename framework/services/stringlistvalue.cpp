/*
 * Keeps owned text entries in a linked list and ties them to the inherited integer: the value
 * picks a position, and position minus minimum gives the entry. Methods that add or remove entries
 * therefore adjust the range after touching the list. Text input goes through positionOfString to
 * a new value, and text output goes through entryAtPosition back to the entry. The two stored
 * forms rebuild the list differently: restore appends, restoreAttributes replaces.
 */
#include "framework/services/stringlistvalue.h"

#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

namespace Quelmarsh::Binding
{

namespace
{

FUnknown* createStringListValue()
{
    // The object has more than one interface base, so the cast fixes which address callers
    // receive; the creator below hands out the IValue2 one.
    return static_cast<FObject*>(new StringListValue);
}

FUnknown* createStringListValueFace()
{
    return static_cast<IValue2*>(new StringListValue);
}

CmString* newEntry(const char16* text)
{
    // A null text is stored as an empty one, and compareText reads null the same way, so a search
    // for null finds an empty entry.
    return new CmString(text ? text : u"");
}

// Entries compare as texts: exact and case-sensitive.
int32 compareText(const CmString& entry, const char16* text)
{
    return static_cast<const ConstString&>(entry).compare(ConstString(text ? text : u""));
}

bool textEquals(const CmString* entry, const char16* text)
{
    return entry && compareText(*entry, text) == 0;
}

} // namespace

MetaClass StringListValue::metaClassRecord("UStringListValue", &createStringListValue, nullptr,
                                           &IntDefValue::metaClassRecord);
static MetaClass stringListValueFaceRecord(nullptr, &createStringListValueFace, &StringListValue::kClassId);

StringListValue::StringListValue(const char16* const* texts) : IntDefValue(-1, -1, 0)
{
    // Ownership is set before any entry arrives. addStrings runs the addString of this class even
    // while a derived object is being built.
    entries.setOwnership(CmContainer::kOwned);
    setType(kListType);
    addStrings(texts);
}

StringListValue::StringListValue(const StringListValue& other) : IntDefValue(other), IStringList()
{
    entries.setOwnership(CmContainer::kOwned);
    // The container already owns its elements here, so it receives clones and the two lists do not
    // share entries.
    entries.addAllFrom(other.entries);
}

tresult StringListValue::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IStringList::iid)
    {
        addRef();
        *object = static_cast<IStringList*>(this);
        return kResultOk;
    }
    return IntDefValue::queryInterface(interfaceId, object);
}

bool StringListValue::store(FArchive* archive)
{
    if (!archive) return false;
    archive->getStream()->writeInt32(entries.getCount());
    for (auto* node = entries.getHead(); node && archive->checkStream() == 0; node = node->next)
        node->element->store(archive);
    return archive->checkStream() == 0;
}

bool StringListValue::restore(FArchive* archive)
{
    if (!archive) return false;
    int32 count = 0;
    bool complete = archive->getStream()->readInt32(count) && count >= 0;
    // The count comes from the archive: an entry is made only for what really reads.
    for (int32 i = 0; complete && i < count; ++i)
    {
        auto* entry = new CmString;
        complete = entry->restore(archive) && archive->checkStream() == 0;
        if (complete)
            entries.addLast(entry);
        else
            entry->release();
    }
    // Counts all entries, old ones included: 2 held and 3 read give a maximum of 4. This also runs
    // after a failed read, so the entries that did arrive are covered.
    setMax(entries.getCount() - 1);
    notifyTarget();
    changed(kValueChanged);
    return complete && archive->checkStream() == 0;
}

bool StringListValue::storeAttributes(FAttributes* attributes)
{
    if (!IntDefValue::storeAttributes(attributes)) return false;
    for (auto* node = entries.getHead(); node; node = node->next)
        attributes->appendToStringList("Strings", static_cast<CmString*>(node->element)->text16(), false);
    return true;
}

bool StringListValue::restoreAttributes(FAttributes* attributes)
{
    if (!IntDefValue::restoreAttributes(attributes)) return false;
    // Value and range belong to the base class's attributes, so the entries are refilled without
    // touching either.
    entries.removeAll();
    String text;
    while (attributes->getNextListString("Strings", text))
        entries.addLast(new CmString(text));
    return true;
}

void StringListValue::toString(String& out)
{
    if (representationToString(out)) return;
    CmString* entry = entryAtPosition(getValue());
    if (entry)
        out = *entry;
    else
        out.assign(u"");
}

void StringListValue::fromString(const char16* text)
{
    if (representationFromString(text)) return;
    if (getMax() == -1) return;
    const int32 position = positionOfString(text);
    if (position >= 0) setValueAndNotify(position);
}

void StringListValue::addString(const char16* text)
{
    entries.addLast(newEntry(text));
    spanEntries();
}

void StringListValue::addStringSorted(const char16* text)
{
    CmString* entry = newEntry(text);
    CmObject* before = nullptr;
    // The strict comparison puts an equal text after those already there: adding c to b, c, d
    // stops at d. An empty list spans -1 to -1, so the loop asks once for entry 0, hence the null
    // check.
    for (int32 position = getMin(); position <= getMax() && !before; ++position)
    {
        CmString* candidate = entryAtPosition(position);
        if (candidate && compareText(*candidate, text) > 0) before = candidate;
    }
    if (before)
        entries.insertBefore(before, entry);
    else
        entries.addLast(entry);
    spanEntries();
}

void StringListValue::addStrings(const char16* const* texts)
{
    for (; texts && *texts; ++texts)
        addString(*texts);
}

bool StringListValue::setStringAt(int32 index, const char16* text)
{
    CmString* entry = getEntryAt(index);
    if (!entry) return false;
    // The same text keeps the entry and sends no message, yet true comes back: the answer tells
    // only whether the index has an entry.
    if (!textEquals(entry, text))
    {
        entries.replaceAt(index, newEntry(text));
        changed(kValueChanged);
    }
    return true;
}

void StringListValue::addStringFirst(const char16* text)
{
    // Read before the insert, which makes the count positive. With a, b and value 1, adding x
    // gives x, a, b and value 2, still b.
    const bool choseAnEntry = entries.getCount() > 0 && getValue() >= 0;
    entries.addFirst(newEntry(text));
    setMin(0);
    setMax(entries.getCount() - 1);
    // Directly, without a message of its own: the same entry stays chosen.
    if (choseAnEntry) ++value;
    changed(kValueChanged);
}

bool StringListValue::insertStringAt(int32 index, const char16* text)
{
    CmString* entry = newEntry(text);
    const bool inserted = entries.insertAt(index, entry);
    // The list takes the new entry only on success, so a refused one is released here.
    if (!inserted) entry->release();
    spanEntries();
    return inserted;
}

void StringListValue::removeAllStrings()
{
    entries.removeAll();
    setMin(-1);
    setMax(-1);
    changed(kValueChanged);
}

bool StringListValue::removeStringAt(int32 index)
{
    if (!entries.removeAt(index)) return false;
    setMax(entries.getCount() - 1);
    return true;
}

const char16* StringListValue::getStringAt(int32 index)
{
    CmString* entry = getEntryAt(index);
    return entry ? entry->text16() : nullptr;
}

CmString* StringListValue::getEntryAt(int32 index) const
{
    return static_cast<CmString*>(entries.at(index));
}

int32 StringListValue::indexOfString(const char16* text) const
{
    int32 index = 0;
    for (auto* node = entries.getHead(); node; node = node->next, ++index)
        if (textEquals(static_cast<CmString*>(node->element), text)) return index;
    return -1;
}

CmString* StringListValue::entryAtPosition(int32 position) const
{
    // A value of -1 over a minimum of 0 gives null, from which toString makes its empty text.
    return position >= getMin() ? getEntryAt(position - getMin()) : nullptr;
}

int32 StringListValue::positionOfString(const char16* text) const
{
    for (int32 position = getMin(); position <= getMax(); ++position)
        if (textEquals(entryAtPosition(position), text)) return position;
    return -1;
}

void StringListValue::selectString(const char16* text)
{
    const int32 position = positionOfString(text);
    // Choosing the current entry again tells the target nothing; fromString has no such check.
    if (position >= 0 && position != getValue()) setValueAndNotify(position);
}

void StringListValue::copyEntriesTo(CmContainer& container) const
{
    container.addAllFrom(entries);
}

void StringListValue::spanEntries()
{
    setMin(0);
    setMax(entries.getCount() - 1);
    changed(kValueChanged);
}

} // namespace Quelmarsh::Binding
