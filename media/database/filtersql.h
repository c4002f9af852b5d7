#pragma once

#include "base/fstring.h"

namespace Quelmarsh::QmMedia
{
class IAttributeAccess;
class IAttributeRecord;
class IFilter;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class MediaTable;

// One translation of a filter into the text after a WHERE keyword. With rawValues the
// condition values are taken as the text they carry; without, each is first turned by
// its attribute's converter into the text its column stores.
class FilterSqlContext
{
public:
    explicit FilterSqlContext(const MediaTable& table) : table(table) {}

    void setRawValues(bool raw) { rawValues = raw; }
    bool getRawValues() const { return rawValues; }
    const MediaTable& getTable() const { return table; }

private:
    const MediaTable& table;
    bool rawValues = false;
};

// Appends the filter's SQL text to out: a blank and the text for a single condition
// or an AND, the text in parentheses (no blank) for an OR. Attribute ids become quoted
// column names (url for the url attribute); values become literals with every single
// quote doubled, or bare numbers where isNumericValue allows. LIKE wildcards in values
// keep their meaning. A condition whose attribute the registry lacks or whose value
// does not convert drops out; false, and out unchanged, when nothing is left.
// Attributes are looked up in the service's registry, through an access scope.
bool filterToSql(const FilterSqlContext& context, String& out, IFilter* root);
// The same with the given registry.
bool filterToSql(const FilterSqlContext& context, String& out, IFilter* root, IAttributeAccess& registry);

// Whether the value may stand in SQL without quotes for the attribute: "0" or "1" for
// yes/no; an optional "-" and decimal digits for integers; for real numbers an
// optional "-" and digits with at most one "." anywhere, at least one digit; never for
// other types.
bool isNumericValue(const String& value, IAttributeRecord* record);

} // namespace Quelmarsh::QmMedia::MediaService
