/*
 * Finds attribute entries by id in an array kept in ascending id order. indexOfId wraps the id in
 * a PLookupObject and compares that key with the entries; findId turns the index into the entry.
 */
#include "media/model/porderedarray.h"

#include "media/model/pstringidmediaattribute.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

MetaClass PLookupObject::metaClassRecord("QmMedia::PLookupObject", &createCmObject<PLookupObject>, nullptr,
                                         &CmObject::metaClassRecord);
MetaClass POrderedArray::metaClassRecord("QmMedia::POrderedArray", &createCmObject<POrderedArray>, nullptr,
                                         &CmOrderedArray::metaClassRecord);

namespace
{
constexpr int32 kLinearSearchLimit = 2;
}

int32 PLookupObject::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf(FStringIDAttribute::getFClassID(), true)) return -1;
    // A null id compares as the empty string, and strcmp's result, whatever its size, is cut to
    // -1, 0 or 1.
    const int order = std::strcmp(id ? id : "", static_cast<const FStringIDAttribute*>(other)->getName());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int32 POrderedArray::indexOfId(const char8* id) const
{
    const int32 total = getCount();
    if (!id || total == 0) return -1;
    const PLookupObject key(id);
    if (total <= kLinearSearchLimit)
    {
        for (int32 i = 0; i < total; ++i)
            if (key.isEqual(at(i))) return i;
        return -1;
    }
    int32 low = 0;
    int32 high = total - 1;
    // Among a, b, c, d, e the search for d tries index 2, finds the key greater, and hits at (3 +
    // 4) / 2 = 3.
    while (low <= high)
    {
        int32 middle = (low + high) / 2;
        const int32 order = key.compare(at(middle));
        if (order < 0)
        {
            high = middle - 1;
        }
        else if (order > 0)
        {
            low = middle + 1;
        }
        else
        {
            // Equal ids stand side by side, so stepping back reaches the first of them.
            while (middle > 0 && key.compare(at(middle - 1)) == 0)
                --middle;
            return middle;
        }
    }
    return -1;
}

PStringIDMediaAttribute* POrderedArray::findId(const char8* id) const
{
    return entryAt(indexOfId(id));
}

PStringIDMediaAttribute* POrderedArray::entryAt(int32 index) const
{
    return static_cast<PStringIDMediaAttribute*>(at(index));
}

} // namespace Quelmarsh::QmMedia
