#include "media/model/referencelistadapter.h"

#include "media/model/attributevaluecompare.h"

namespace Quelmarsh::QmMedia
{

int32 ReferenceListAdapter<FVariant>::indexOf(const FVariant& value)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (compareAttributeValues(&values[i], &value) == 0) return static_cast<int32>(i);
    return -1;
}

FVariant* ReferenceListAdapter<FVariant>::add(const FVariant& value)
{
    values.push_back(value);
    return &values.back();
}

FVariant* ReferenceListAdapter<FVariant>::addEmpty()
{
    values.emplace_back();
    return &values.back();
}

bool ReferenceListAdapter<FVariant>::remove(const FVariant& value)
{
    const int32 index = indexOf(value);
    if (index < 0) return false;
    values.erase(values.begin() + index);
    return true;
}

} // namespace Quelmarsh::QmMedia
