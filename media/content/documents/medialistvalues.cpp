/*
 * Maps type words to attribute types and finds a medium's values by record or id, with linear
 * searches that return the first match.
 */
#include "media/content/documents/medialistvalues.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

void attributeTypeFromWord(AttrParam& param, const char8* word)
{
    static constexpr struct
    {
        const char8* word;
        int32 type;
    } kTypeWords[] = {
        {"TEXT", kAttributeText}, {"INTEGER", kAttributeInteger}, {"BOOL", kAttributeYesNo},
        {"REAL", kAttributeReal}, {"OBJECT", kAttributeObject},
    };
    // Set first, so a null or unlisted word, "text" in lower case included, leaves the type
    // unknown.
    param.type = kAttributeNone;
    if (!word) return;
    for (const auto& entry : kTypeWords)
        if (std::strcmp(word, entry.word) == 0) param.type = entry.type;
}

std::shared_ptr<AttrRaw> findRawValueByName(const RawValueList& values, const char8* attributeId)
{
    if (!attributeId) return nullptr;
    for (const auto& value : values)
        if (value && value->record)
        {
            const char8* name = value->record->getName();
            if (name && std::strcmp(name, attributeId) == 0) return value;
        }
    return nullptr;
}

std::shared_ptr<AttrRaw> findRawValue(const RawValueList& values, IAttributeRecord* record)
{
    if (!record) return nullptr;
    // The whole list is searched for the same object before ids are compared, so a later exact
    // match wins over an earlier value that merely shares the id.
    for (const auto& value : values)
        if (value && value->record.get() == record) return value;
    return findRawValueByName(values, record->getName());
}

} // namespace Quelmarsh::QmMedia
