#pragma once

#include "base/fobject.h"
#include "base/fstring.h"
#include "base/istring.h"
#include "media/model/io/ifilter.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

class FilterSqlContext;

// A filter the server writes itself as a ready SQL condition. It is the only filter
// whose text becomes SQL unchanged: filterConditionText recognises it by its class,
// never by the IString interface it also offers, so no other object (and nothing a
// peer sent, which decodes into the model's own filter classes) can put text into a
// statement. It matches every set in memory: only the database can evaluate it.
class RawSqlFilter : public FObject, public IFilter, public IString
{
public:
    QM_DECLARE_CLASS(RawSqlFilter, FObject)

    explicit RawSqlFilter(std::string condition) : condition(std::move(condition)) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    bool match(IAttributes*) override { return true; }
    bool isEmpty() override { return condition.empty(); }
    ICondition* getCondition() override { return nullptr; }
    ICompoundFilter* getCompound() override { return nullptr; }

    // The condition is fixed at construction.
    void setText8(const char8*) override {}
    void setText16(const char16*) override {}
    const char8* getText8() override { return condition.c_str(); }
    const char16* getText16() override { return nullptr; }
    void take(void* buffer, bool wide) override;
    bool isWideString() const override { return false; }

private:
    std::string condition;
};

// OUT: text becomes the SQL condition of a query's filter: a RawSqlFilter's text as
// it is, for every other filter (none included) the translation of filterToSql.
// Answers whether there is a condition (the text is not empty).
bool filterConditionText(IFilter* filter, const FilterSqlContext& context, String& text);

} // namespace Quelmarsh::QmMedia::MediaService
