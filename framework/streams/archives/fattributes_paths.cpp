// Finding nested lists and leaf values by a path of names.
#include "base/fvariant.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fattrlist.h"
#include "framework/streams/archives/fxmlobject.h"

#include <string>

namespace Quelmarsh
{

namespace
{

// A path split at its first "|"; without one, head and rest are the whole path.
struct SplitPath
{
    explicit SplitPath(const char8* path) : whole(path)
    {
        size_t bar = whole.find('|');
        head = bar == std::string::npos ? whole : whole.substr(0, bar);
        rest = bar == std::string::npos ? whole : whole.substr(bar + 1);
    }

    std::string whole;
    std::string head;
    std::string rest;
};

// The list an object entry leads into: a nested list, or the stored attributes of a
// proxy.
FAttributes* candidateOf(CmObject* object)
{
    if (object->isTypeOf("FAttributes", true)) return static_cast<FAttributes*>(object);
    if (object->isTypeOf("FXmlObject", true)) return static_cast<FXmlObject*>(object)->getAttributes();
    return nullptr;
}

// Runs the search over the lists below an object entry without a candidate of its
// own: the nested lists of a sub-list, or the stored attributes of the proxies of an
// object list (up to the first item that is none).
template <class Search>
bool searchBelow(CmObject* object, Search search)
{
    if (object->isTypeOf("FSubList", true))
    {
        auto* list = static_cast<FSubList*>(object);
        bool hit = false;
        for (list->cursor = 0; !hit && list->cursor < list->items.getCount(); ++list->cursor)
            hit = search(*list->at(list->cursor));
        list->cursor = 0;
        return hit;
    }
    if (object->isTypeOf("FObjectList", true))
    {
        auto* list = static_cast<FObjectList*>(object);
        for (int32 i = 0; i < list->items.getCount(); ++i)
        {
            CmObject* item = list->items.at(i);
            FAttributes* stored = item && item->isTypeOf("FXmlObject", true)
                                      ? static_cast<FXmlObject*>(item)->getAttributes()
                                      : nullptr;
            if (!stored) return false;
            if (search(*stored)) return true;
        }
    }
    return false;
}

} // namespace

FAttributes* FAttributes::findAttributes(const char8* path) const
{
    if (!path) return nullptr;
    SplitPath split(path);
    std::string remaining = split.whole;
    for (int32 i = 0; i < count(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        if (!entry || entry->kind() != FAttributeValue::kObject || !entry->getObject()) continue;
        CmObject* object = entry->getObject();
        FAttributes* candidate = candidateOf(object);
        if (candidate && remaining == entry->getName()) return candidate;
        if (split.head == entry->getName()) remaining = split.rest;

        FAttributes* found = nullptr;
        auto search = [&](FAttributes& list)
        { return (found = list.findAttributes(remaining.c_str())) != nullptr; };
        if (candidate ? search(*candidate) : searchBelow(object, search)) return found;
    }
    return nullptr;
}

bool FAttributes::getValueByPath(const char8* path, FVariant& out) const
{
    if (!path) return false;
    SplitPath split(path);
    std::string remaining = split.whole;
    for (int32 i = 0; i < count(); ++i)
    {
        FStringIDAttribute* entry = entryAt(i);
        if (!entry) continue;
        if (entry->kind() == FAttributeValue::kObject)
        {
            CmObject* object = entry->getObject();
            if (!object) continue;
            if (split.head == entry->getName()) remaining = split.rest;
            auto search = [&](FAttributes& list) { return list.getValueByPath(remaining.c_str(), out); };
            FAttributes* candidate = candidateOf(object);
            if (candidate ? search(*candidate) : searchBelow(object, search)) return true;
            continue;
        }
        if (remaining != entry->getName()) continue;
        switch (entry->kind())
        {
        case FAttributeValue::kText:
            out.clear();
            if (entry->isWideString())
                out.setString16(entry->getString16());
            else
                out.setString8(entry->getString8());
            break;
        case FAttributeValue::kFloat:
            out.clear();
            out.setFloat(entry->getFloat());
            break;
        case FAttributeValue::kInt:
            out.clear();
            out.setInt(entry->getInt64());
            break;
        default:
            break;
        }
        return true;
    }
    return false;
}

} // namespace Quelmarsh
