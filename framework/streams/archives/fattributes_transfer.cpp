// The additional-attributes transfer between an attribute slot (a sorted array of
// keyed values) and a nested list of an attribute list.
#include "base/fstring.h"
#include "cm/cmorderedarray.h"
#include "framework/services/attributeslot.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlobject.h"

#include <functional>
#include <string>

namespace Quelmarsh
{

namespace
{

using NameOf = std::function<std::string(FAttributeValue&)>;
// The value of the slot a restored entry goes to (made when missing or appending);
// null to skip the entry.
using ValueFor = std::function<FAttributeValue*(FStringIDAttribute& entry, bool append)>;

const char8* listNameOr(const char8* listName)
{
    return listName ? listName : FAttributes::kAdditionalAttributes;
}

// The export list borrows objects and texts from the slot: it is meant to be written
// out before the slot changes.
bool exportValues(FAttributes& target, CmOrderedArray* source, const char8* listName, const NameOf& nameOf)
{
    FAttributes* exported = nullptr;
    for (int32 i = 0; source && i < source->getCount(); ++i)
    {
        auto* value = static_cast<FAttributeValue*>(source->at(i));
        if (!value || value->kind() == FAttributeValue::kPointer ||
            (value->getFlags() & FAttributeValue::kTransient))
            continue;
        if (!exported) exported = new FAttributes;
        std::string name = nameOf(*value);
        const int32 append = FStringIDAttribute::kCreateAppend;
        switch (value->kind())
        {
        case FAttributeValue::kInt:
            exported->storeValue(name.c_str(), value->getInt64(), append);
            break;
        case FAttributeValue::kObject:
        case FAttributeValue::kInterface:
            if (CmObject* object = FAttributes::objectOf(value))
                exported->storeObjectValue(name.c_str(), object, FAttributes::kBorrowed, append);
            break;
        case FAttributeValue::kFloat:
            exported->storeFloatValue(name.c_str(), append, value->getFloat());
            break;
        case FAttributeValue::kText:
            if (value->isWideString())
                exported->storeWideTextValue(name.c_str(), value->getString16(), true, append);
            else
                exported->storeText8Value(name.c_str(), value->getString8(), true, append);
            break;
        default:
            break;
        }
    }
    if (exported) target.storeObjectValue(listNameOr(listName), exported, FAttributes::kOwned);
    return true;
}

bool importValues(const FAttributes& source, CmOrderedArray*& target, const char8* listName, bool onlyMissing,
                  const ValueFor& valueFor)
{
    CmObject* found = FAttributes::objectOf(source.findValue(listNameOr(listName)));
    if (!found || !found->isTypeOf("FAttributes", true)) return false;
    auto* nested = static_cast<FAttributes*>(found);
    bool append = (!target || target->isEmpty()) && !onlyMissing;
    for (int32 i = 0; i < nested->count(); ++i)
    {
        FStringIDAttribute* entry = nested->entryAt(i);
        if (!entry) continue;
        switch (entry->kind())
        {
        case FAttributeValue::kInt:
            if (FAttributeValue* value = valueFor(*entry, append)) value->setInt(entry->getInt64());
            break;
        case FAttributeValue::kObject:
        {
            CmObject* object = entry->getObject();
            if (object && object->isTypeOf("FXmlObject", true))
                object = static_cast<FXmlObject*>(object)->getObject();
            if (!object) break;
            FAttributeValue* value = valueFor(*entry, append);
            // A value that holds the object already keeps it as it is.
            if (value && value->getObject() != object)
            {
                object->addRef();
                value->setObject(object, FAttributeValue::kOwned);
            }
            break;
        }
        case FAttributeValue::kFloat:
            if (FAttributeValue* value = valueFor(*entry, append)) value->setFloat(entry->getFloat());
            break;
        case FAttributeValue::kText:
            if (FAttributeValue* value = valueFor(*entry, append))
            {
                if (entry->isWideString())
                    value->setString16(entry->getString16());
                else
                    value->setString8(entry->getString8());
            }
            break;
        default:
            break;
        }
    }
    return true;
}

CmOrderedArray& ensureSlot(CmOrderedArray*& slot)
{
    if (!slot)
    {
        slot = new CmOrderedArray(0, -1);
        slot->setOwnership(CmContainer::kOwned);
    }
    return *slot;
}

// The name of a number-keyed value: the id's four bytes, lowest first, read as a text
// up to the first zero byte when all of it is ASCII, else "IntID:" and the decimal id.
// Stored documents hold these names, so the form stays as it is, although an id
// whose lowest byte is 0 gets the empty name and cannot be told from id 0.
std::string idName(uint32 id)
{
    std::string name;
    for (int32 shift = 0; shift < 32; shift += 8)
    {
        auto byte = static_cast<uint8>(id >> shift);
        if (byte == 0) break;
        if (byte >= 128) return "IntID:" + std::to_string(id);
        name += static_cast<char8>(byte);
    }
    return name;
}

// The id a name stands for; false for an "IntID:" name without a number.
bool idOfName(const char8* name, uint32& id)
{
    ConstString text(name);
    if (text.findNext(0, ConstString("IntID:")) >= 0) return text.scanUInt32(id, 0, true);
    id = 0;
    for (int32 i = 0; i < 4 && name[i]; ++i)
        id |= uint32(uint8(name[i])) << (8 * i);
    return true;
}

} // namespace

bool FAttributes::storeAdditionalAttributes(CmOrderedArray* source, const char8* listName)
{
    return exportValues(*this, source, listName,
                        [](FAttributeValue& value)
                        { return std::string(static_cast<FStringIDAttribute&>(value).getName()); });
}

bool FAttributes::storeAdditionalAttributesById(CmOrderedArray* source, const char8* listName)
{
    return exportValues(*this, source, listName,
                        [](FAttributeValue& value)
                        { return idName(static_cast<FIntIDAttribute&>(value).getId()); });
}

bool FAttributes::restoreAdditionalAttributes(CmOrderedArray*& target, const char8* listName,
                                              bool onlyMissing) const
{
    auto valueFor = [&](FStringIDAttribute& entry, bool append) -> FAttributeValue*
    {
        FStringIDAttribute* existing = AttributeSlot::find(target, entry.getName());
        if (onlyMissing && existing) return nullptr;
        if (existing && !append) return existing;
        auto* made = new FStringIDAttribute(entry.getName());
        ensureSlot(target).add(made);
        return made;
    };
    return importValues(*this, target, listName, onlyMissing, valueFor);
}

bool FAttributes::restoreAdditionalAttributesById(CmOrderedArray*& target, const char8* listName,
                                                  bool onlyMissing) const
{
    auto valueFor = [&](FStringIDAttribute& entry, bool append) -> FAttributeValue*
    {
        uint32 id = 0;
        if (!idOfName(entry.getName(), id)) return nullptr;
        FIntIDAttribute key(id);
        int32 index = target ? target->findIndex(&key) : -1;
        if (onlyMissing && index >= 0) return nullptr;
        if (index >= 0 && !append) return static_cast<FIntIDAttribute*>(target->at(index));
        auto* made = new FIntIDAttribute(id);
        ensureSlot(target).add(made);
        return made;
    };
    return importValues(*this, target, listName, onlyMissing, valueFor);
}

} // namespace Quelmarsh
