/*
 * Answers for a query's filter with SQL condition text, taking the ready text of a RawSqlFilter or
 * handing any other filter to filterToSql.
 */
#include "media/database/rawsqlfilter.h"

#include "media/database/filtersql.h"

#include <cstdlib>

namespace Quelmarsh::QmMedia::MediaService
{

tresult RawSqlFilter::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return FObject::queryInterface(interfaceId, object);
    if (interfaceId == IFilter::iid)
    {
        // The reference taken here belongs to the caller. The cast below selects the matching base
        // subobject, whose address can differ from this.
        addRef();
        *object = static_cast<IFilter*>(this);
        return kResultOk;
    }
    if (interfaceId == IString::iid)
    {
        addRef();
        *object = static_cast<IString*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

void RawSqlFilter::take(void* buffer, bool)
{
    // The condition is fixed; the adopted block is freed as the interface promises.
    std::free(buffer);
}

bool filterConditionText(IFilter* filter, const FilterSqlContext& context, String& text)
{
    // Cleared first, so old text of the caller cannot pass for a condition.
    text.assign("");
    if (auto* raw = dynamic_cast<RawSqlFilter*>(filter))
        text.assign(raw->getText8());
    else
        filterToSql(context, text, filter);
    return !text.isEmpty();
}

} // namespace Quelmarsh::QmMedia::MediaService
