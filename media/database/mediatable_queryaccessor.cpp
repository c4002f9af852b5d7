/*
 * Steps through the value columns of one selected row and passes over those that are NULL. Entry
 * number and select-list column move together, entry k standing at column 3 + 2k, and the value
 * readers use the current column. A caller starts with seekFirst and reads values only while atEnd
 * is false.
 */
#include "media/database/mediatable.h"

#include "media/database/sqlite/sqlitestatement.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

MediaTable::QueryAccessor::QueryAccessor(Sqlite::Statement& query,
                                         const std::vector<IPtr<IAttributeRecord>>& columns)
    : query(query), columns(columns), entryCount(static_cast<int32>(columns.size()))
{
}

bool MediaTable::QueryAccessor::currentIsNull() const
{
    return query.isNull(column);
}

void MediaTable::QueryAccessor::seekFirst()
{
    if (!atEnd() && currentIsNull()) next();
}

bool MediaTable::QueryAccessor::atEnd()
{
    return entry >= entryCount;
}

bool MediaTable::QueryAccessor::next()
{
    // The end is tested before the NULL check, so no column behind the last entry is asked for.
    do
    {
        ++entry;
        column += 2;
    } while (!atEnd() && currentIsNull());
    // True means the row is finished, not that another value was found.
    return atEnd();
}

int64 MediaTable::QueryAccessor::columnIndex()
{
    return column;
}

const char8* MediaTable::QueryAccessor::attributeId()
{
    return atEnd() ? "" : columns[entry]->getName();
}

int32 MediaTable::QueryAccessor::attributeType()
{
    return atEnd() ? kAttributeNone : columns[entry]->getType();
}

int64 MediaTable::QueryAccessor::flags()
{
    return query.getInt64(column + 1);
}

const char8* MediaTable::QueryAccessor::textValue(int32& byteCount)
{
    const char8* text = query.getText(column);
    // The length is counted up to the first zero byte, without the terminator.
    byteCount = static_cast<int32>(std::strlen(text));
    return text;
}

int64 MediaTable::QueryAccessor::integerValue()
{
    return query.getInt64(column);
}

bool MediaTable::QueryAccessor::boolValue()
{
    return query.getInt64(column) != 0;
}

double MediaTable::QueryAccessor::realValue()
{
    return query.getDouble(column);
}

} // namespace Quelmarsh::QmMedia::MediaService
