#pragma once

#include "media/content/documents/medialistvalues.h"
#include "media/content/documents/tests/recordingwriteaccess.h"

#include <string>

namespace Quelmarsh::QmMedia::Testing
{

// A registry with the path column's record, a text "Title", an integer "Tempo" and a
// text "MediaType".
inline void registerCommonAttributes(RecordingWriteAccess& access)
{
    access.addRecord("FilePath", kAttributeUrl);
    access.addRecord("Title", kAttributeText);
    access.addRecord("Tempo", kAttributeInteger);
    access.addRecord("MediaType", kAttributeText);
}

// The columns url, Title and Tempo.
inline const std::string kCommonColumns = "[Attribute] Key = 'url'\n"
                                          "[Attribute] Key = 'Title', Type = 'TEXT', Name = 'T'\n"
                                          "[Attribute] Key = 'Tempo', Type = 'INTEGER'\n";

// A value as text: 8-bit text as it is, UTF-16 as UTF-8, numbers in decimal, "-" when empty.
inline std::string describeValue(const FVariant& value)
{
    switch (value.getKind())
    {
    case FVariant::kString8:
        return value.getString8();
    case FVariant::kString16:
        return RecordingWriteAccess::utf8(value.getString16());
    case FVariant::kInteger:
        return std::to_string(value.getInt());
    case FVariant::kFloat:
        return std::to_string(value.getFloat());
    default:
        return "-";
    }
}

// "value/flags" of every value of a medium line, separated by blanks.
inline std::string describeLine(const RawValueList& values)
{
    std::string out;
    for (const auto& raw : values)
        out += (out.empty() ? "" : " ") + describeValue(raw->value) + "/" + std::to_string(raw->flags);
    return out;
}

} // namespace Quelmarsh::QmMedia::Testing
