/*
 * Builds attribute records and renames them. create looks for converters by id first and by type
 * second, then wraps the value converter of text attributes; setDisplayName also supplies the
 * first name, so creation and renaming share one path.
 */
#include "media/model/attributerecord.h"

#include "media/model/converterset.h"
#include "media/model/rawstringconvertwrapper.h"

namespace Quelmarsh::QmMedia
{

AttributeRecord* AttributeRecord::create(const char8* id, const char16* displayName, int32 type,
                                         int16 precision, uint32 flags, IHostClasses* objectFactory)
{
    if (!id) return nullptr;
    auto* record = new AttributeRecord;
    record->id.assign(id);
    record->type = type;
    record->flags = flags;
    record->setDisplayName(displayName);
    record->precision = precision;

    Raw::ConverterSet converters = Raw::converterForName(id);
    if (converters.rawConverter) converters.rawConverter->setObjectFactory(objectFactory);
    if (!converters.valueConverter) converters = Raw::converterForType(id, type, precision);
    // Without a value converter the record is still valid, but it is returned with no raw
    // converter either.
    if (!converters.valueConverter) return record;

    if (type == kAttributeText)
        record->valueConverter =
            owned<IAttributeValueConverter>(new RawStringConvertWrapper(converters.valueConverter));
    else
        record->valueConverter = converters.valueConverter;
    record->rawConverter = std::move(converters.rawConverter);
    return record;
}

void AttributeRecord::setDisplayName(const char16* name)
{
    auto text = std::make_unique<String>(name ? name : u"");
    text->toWideString();
    std::lock_guard guard(namesLock);
    // Readers load this pointer without the lock. It survives growth of displayNames, since the
    // vector moves the unique_ptr and not the String it owns.
    displayName.store(text->text16(), std::memory_order_release);
    displayNames.push_back(std::move(text));
}

} // namespace Quelmarsh::QmMedia
