/*
 * Lets one migration work on both forms of a medium's values. Each migrate overload wraps its raw
 * list or attribute set in an adapter that lives for that call and passes it to migrateValues. The
 * adapter turns reads and writes into list searches or attribute calls; raw writes go through
 * setRawValue.
 */
#include "media/content/documents/migrationvalues.h"

#include "media/model/iattributes.h"
#include "media/model/utf8strings.h"

namespace Quelmarsh::QmMedia
{

bool setRawValue(RawValueList& values, const char8* attributeId, const String& text,
                 const RecordLookup& lookup, const AttrRaw* templateValue)
{
    IAttributeRecord* record = lookup ? lookup(attributeId) : nullptr;
    if (!record) return false;
    std::shared_ptr<AttrRaw> target = findRawValueByName(values, attributeId);
    if (!target)
    {
        // Leaving before anything is made keeps the list as it was.
        if (!templateValue) return false;
        target = std::make_shared<AttrRaw>();
        target->param = templateValue->param;
        target->record = record;
        target->flags = templateValue->flags;
        values.push_back(target);
    }
    String utf8(text);
    makeUtf8(utf8);
    FVariant view;
    utf8.toVariant(view);
    // For an entry that was already there only the value changes; its record, declaration and
    // flags stay.
    target->value = view; // a copy that owns its text
    return true;
}

bool AttributeSetValues::read(const char8* attributeId, FVariant& value)
{
    FVariant found;
    if (attributes.get(attributeId, found) != kResultOk || found.isEmpty()) return false;
    value = found; // texts point into the set; the copy owns its own
    return true;
}

bool AttributeSetValues::write(const char8* attributeId, const String& text)
{
    FVariant view;
    text.toVariant(view);
    return attributes.set(attributeId, view, 0) == kResultOk;
}

bool RawListValues::read(const char8* attributeId, FVariant& value)
{
    const std::shared_ptr<AttrRaw> found = findRawValueByName(values, attributeId);
    if (!found || found->value.isEmpty()) return false;
    value = found->value;
    return true;
}

bool RawListValues::write(const char8* attributeId, const String& text)
{
    // Looked up on each write, and needed only when the id is not in the list yet. The shared
    // pointer keeps the template alive while the list grows.
    const std::shared_ptr<AttrRaw> templateValue = findRawValueByName(values, templateId);
    return setRawValue(values, attributeId, text, lookup, templateValue.get());
}

bool ValuesMigration::migrate(RawValueList& values, const RecordLookup& lookup)
{
    RawListValues raw(values, lookup, templateId);
    return migrateValues(raw);
}

bool ValuesMigration::migrate(IAttributes& attributes)
{
    AttributeSetValues set(attributes);
    return migrateValues(set);
}

} // namespace Quelmarsh::QmMedia
