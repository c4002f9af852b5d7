/*
 * Maps attribute types to the SQL type text of their columns, and stored type texts back to
 * user-attribute kinds. The way back is narrower: an object is stored as "TEXT" and returns as
 * kUserText, and the empty text of depth returns as 0.
 */
#include "media/database/attributecolumntypes.h"

#include "media/model/iattributerecord.h"
#include "media/model/iuserattribute.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

const char8* sqlTypeText(int32 attributeType)
{
    switch (attributeType)
    {
    case kAttributeText:
    case kAttributeObject:
        return "TEXT";
    case kAttributeInteger:
        return "INTEGER";
    case kAttributeYesNo:
        return "BOOL";
    case kAttributeReal:
        return "REAL";
    // Empty is not null: isSupportedType still counts depth as having a column.
    case kAttributeDepth:
        return "";
    default:
        return nullptr;
    }
}

int32 userKindOfTypeText(const char8* typeText)
{
    if (!typeText) return 0;
    if (std::strcmp(typeText, "TEXT") == 0) return kUserText;
    if (std::strcmp(typeText, "REAL") == 0) return kUserNumber;
    if (std::strcmp(typeText, "BOOL") == 0) return kUserYesNo;
    if (std::strcmp(typeText, "INTEGER") == 0) return kUserInteger;
    return 0;
}

} // namespace Quelmarsh::QmMedia::MediaService
