#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The SQL type text of an attribute type's value column, which is also what the type
// column of attribs holds: "TEXT" for text and object, "INTEGER", "BOOL", "REAL", the
// empty text for depth. Null for the url type (the url column stands for it), for
// unknown types and for codes outside the list: such attributes get no columns.
const char8* sqlTypeText(int32 attributeType);

// Whether an attribute type has columns of its own in the media table.
inline bool isSupportedType(int32 attributeType)
{
    return sqlTypeText(attributeType) != nullptr;
}

// The user-attribute kind of a stored type text, compared exactly: "TEXT" 1, "REAL" 2,
// "BOOL" 3, "INTEGER" 4; 0 (invalid) for any other text and for null.
int32 userKindOfTypeText(const char8* typeText);

} // namespace Quelmarsh::QmMedia::MediaService
