/*
 * Builds the select list from the attribute columns and turns the selected rows into attribute
 * sets, packed raw rows or paths; it also fills in missing volume ids. The readers find values by
 * position alone, so a row must come from a statement made with selectColumns while the column
 * list was the same. A caller therefore holds one ColumnsReader from selectColumns to the last row
 * read; the ones taken here nest inside it.
 */
#include "media/database/mediatable.h"

#include "base/codepage.h"
#include "base/fvariant.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/attributecolumntypes.h"
#include "media/database/mediaurl.h"
#include "media/database/mediaurlvolumes.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"

#include <climits>
#include <cstring>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Columns 0 to 2 are id, depth and url, so the first attribute's value is at 3 and its flags are
// at 4.
constexpr int32 kFirstValueColumn = 3;
constexpr int32 kUrlColumn = 2;

// A stored text in the file's code page, as UTF-16 text.
String storedText(const Sqlite::Statement& query, int32 column, uint32 codePage)
{
    String text;
    if (codePage == kCP_Utf8)
    {
        text.fromUTF8(query.getText(column));
    }
    else
    {
        const char8* stored = query.getText(column);
        text.wideFromMultiByte(stored, static_cast<int32>(std::strlen(stored)), codePage);
    }
    return text;
}

// The volume part of a URL: scheme, "://" and the name up to the next "/".
std::string volumePrefix(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t nameStart = scheme + 3;
    const size_t slash = url.find('/', nameStart);
    if (slash == nameStart) return {};
    return url.substr(0, slash);
}

} // namespace

void MediaTable::selectColumns(String& text) const
{
    std::string list = "id, depth, url";
    ColumnsReader reader(*this);
    for (const auto& record : columns)
    {
        // addColumnRecord refuses such types, so no entry is dropped here. The readers count two
        // columns for every entry and would go out of step if one were.
        if (!isSupportedType(record->getType())) continue;
        const std::string id = record->getName();
        list += ", " + quotedIdentifier(id) + ", " + quotedIdentifier("f_" + id);
    }
    text.fromUTF8(list.c_str());
}

void MediaTable::readAttributes(Sqlite::Statement& query, IAttributes* attributes, uint32 codePage) const
{
    if (!attributes) return;
    ColumnsReader reader(*this);
    int32 column = kFirstValueColumn;
    for (const auto& record : columns)
    {
        // The position moves on before the NULL test, so that skipping an empty value still leaves
        // the next entry at its own columns.
        const int32 valueColumn = column;
        column += 2;
        if (query.isNull(valueColumn)) continue;
        const char8* id = record->getName();
        switch (record->getType())
        {
        case kAttributeText:
            attributes->set(id, FVariant(storedText(query, valueColumn, codePage).text16()), 0);
            break;
        case kAttributeInteger:
        case kAttributeYesNo:
            attributes->set(id, FVariant(query.getInt64(valueColumn)), 0);
            break;
        case kAttributeReal:
            attributes->set(id, FVariant(query.getDouble(valueColumn)), 0);
            break;
        case kAttributeObject:
        {
            String text = storedText(query, valueColumn, codePage);
            IAttributeValueConverter* converter = record->getValueConverter();
            FVariant value;
            // A stored object is text that only the record's converter can read; when it is empty
            // or cannot be converted, no value is set.
            if (!text.isEmpty() && converter && converter->fromString(text.text16(), value))
                attributes->set(id, value, 0);
            break;
        }
        default:
            break;
        }
        // Flags are set after the value and come from the column right behind it.
        attributes->setFlags(id, static_cast<uint32>(query.getInt64(valueColumn + 1)));
    }
}

void MediaTable::getRawAttributesFromQuery(Sqlite::Statement& query, IAttributes* attributes,
                                           uint32 /*codePage*/) const
{
    if (!attributes) return;
    // The accessor keeps a reference to the list, so the lock has to last until the row is packed.
    ColumnsReader reader(*this);
    QueryAccessor accessor(query, columns);
    accessor.seekFirst();
    // A null stream means there was nothing to pack, and then "RawData" is not set.
    if (MediaIO::MediumSerializer::MemoryStream* stream = MediaIO::packRawRow(accessor))
        attributes->set("RawData", FVariant(static_cast<IStreamable*>(stream), true), 0);
}

FNPath* MediaTable::pathFromRow(Sqlite::Statement& query, uint32 codePage) const
{
    bool folder = false;
    {
        ColumnsReader reader(*this);
        // Without a MediaType column, or with NULL in it, the row counts as a file. The index is
        // read under the lock because the writer may move it.
        folder = mediaTypeColumn >= 0 && !query.isNull(mediaTypeColumn) &&
                 std::strcmp(query.getText(mediaTypeColumn), "Folder") == 0;
    }
    const uint16 kind = folder ? kPathFolder : kPathFile;
    if (codePage == kCP_Utf8)
    {
        MediaUrl url(query.getText(kUrlColumn), database);
        return url.toPath(kind);
    }
    String text = storedText(query, kUrlColumn, codePage);
    MediaUrl url(text.text16(), database);
    return url.toPath(kind);
}

bool MediaTable::hasVolumeForRoot(FPath* root) const
{
    return database && root && database->getVolumeForRoot(root, false) != nullptr;
}

bool MediaTable::fillVolumeIds(Sqlite::Connection* connection)
{
    // Walks the rows without volume id in id order, so each is looked at once: a row
    // whose volume is unknown is passed over instead of being selected forever.
    int64 lastId = LLONG_MIN;
    for (;;)
    {
        std::string text;
        {
            // The query ends with this block, before the UPDATE below runs on the same table, so
            // the url is copied out of it first.
            Sqlite::Query next(
                connection, "SELECT id, url FROM media WHERE volume_id IS NULL AND id>? ORDER BY id LIMIT 1",
                true);
            next.bindInt64(1, lastId);
            // No further row is the normal end; failed tells it apart from a query that broke off.
            if (!next.step()) return !next.failed();
            lastId = next.getInt64(0);
            text = next.getText(1);
        }
        MediaUrl url(text.c_str(), database);
        const std::string prefix = volumePrefix(text);
        // Moving on is enough to make progress here, since lastId already stands at this row and
        // the next query asks only for higher ids.
        if (prefix.empty() || !url.parseVolumeId() || url.getVolumeId() == MediaUrl::kNoVolume) continue;

        // The volume's own row and the rows below it; rows of other volumes, and rows
        // that have an id already, are left as they are.
        MediaUrl below(prefix.c_str(), database);
        // The pattern is made from the volume prefix and not from the row's own url, so one UPDATE
        // serves the whole volume and its other rows no longer turn up in the query. The ESCAPE
        // clause lets a backslash in the pattern mark % or _ as plain characters.
        below.appendLikeChildren(true);
        Sqlite::Transaction fill(
            connection,
            "UPDATE media SET volume_id=? WHERE volume_id IS NULL AND (url=? OR url LIKE ? ESCAPE '\\')",
            true);
        fill.bindInt(1, url.getVolumeId());
        fill.bindText(2, prefix.c_str());
        fill.bindText(3, below.getText().c_str());
        if (!fill.execute()) return false;
    }
}

} // namespace Quelmarsh::QmMedia::MediaService
