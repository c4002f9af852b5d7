#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// The named character references the framework's XML reader decodes and its writer
// escapes with: each name with its ISO 8859-1 code, its Mac Roman code (0xFF where
// Mac Roman lacks the character) and whether the writer always escapes it. Names
// compare case-sensitively; the first entry of a name wins. Read-only.
struct XmlReferenceTable
{
    struct Entry
    {
        const char8* name;
        uint8 isoCode;
        uint8 macCode;
        bool escape;
    };

    static constexpr int32 kEntryCount = 130;
    static const Entry entries[kEntryCount];

    // The entry of the name (length bytes, not terminated), or null.
    static const Entry* find(const char8* name, int32 length);
};

// Which code a named reference decodes to.
enum class XmlReferenceColumn
{
    macRoman,
    iso8859_1,
};

// The byte of one reference body, the text between '&' and ';' (length bytes):
// "#x" with hex digits or "#" with decimal digits give the number's low 8 bits, a
// table name its code in the column. 0 when the body is none of these, or when it
// decodes to 0: such a reference is left as written.
uint8 decodeXmlReference(const char8* body, int32 length, XmlReferenceColumn column);

} // namespace Quelmarsh
