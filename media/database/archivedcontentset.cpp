/*
 * Finds out whether a medium's content set is already stored as archived content and, if so, gives
 * the medium the stored identity. harmonizeContentSet reads the text from the attribute set,
 * findArchivedContentSet queries with the id at its end, and the result goes back into the same
 * set. The early returns all come before the first write, so a medium without a match is left
 * untouched.
 */
#include "media/database/archivedcontentset.h"

#include "base/fvariant.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributes.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr uint32 kHarmonizedFlags = 2;

// The text for a LIKE pattern with ESCAPE '\': its own "\", "%" and "_" taken literally.
std::string escapedForLike(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char byte : text)
    {
        // The backslash is escaped as well, or one in the text would act on the byte after it:
        // a_5% becomes a\_5\%.
        if (byte == '\\' || byte == '%' || byte == '_') escaped += '\\';
        escaped += byte;
    }
    return escaped;
}

} // namespace

bool findArchivedContentSet(Sqlite::Connection* connection, const std::string& setText,
                            ArchivedContentSet& found)
{
    if (!connection || setText.size() < kContentSetIdLength) return false;
    // A text of 30 bytes gives the part from byte 4 on. The "|" in front of it in the pattern
    // makes the stored id start right after a separator.
    const std::string setId = setText.substr(setText.size() - kContentSetIdLength);
    const std::string pattern = "%|" + escapedForLike(setId);
    // Only one row is read and there is no ORDER BY, so with several differing pairs SQLite
    // decides which comes first.
    Sqlite::Statement query(connection,
                            "SELECT DISTINCT \"MediaContentSet\", \"MediaLibraryName\" FROM media "
                            "WHERE \"MediaContentSet\" LIKE ? ESCAPE '\\' AND url GLOB 'qyxsound://*'");
    query.bindText(1, pattern.c_str());
    if (!query.step()) return false;
    query.getString(0, found.contentSet);
    // Emptied first because a NULL column skips the read below, and a reused struct would keep its
    // former name.
    found.libraryName.assign(u"");
    if (!query.isNull(1)) query.getString(1, found.libraryName);
    return true;
}

void harmonizeContentSet(IAttributes* attributes, Sqlite::Connection* connection)
{
    if (!attributes) return;
    FVariant value;
    if (attributes->get("MediaContentSet", value) != kResultOk) return;
    String text;
    if (!text.fromVariant(value)) return;
    ArchivedContentSet found;
    if (!findArchivedContentSet(connection, Sqlite::utf8Copy(text).text8(), found)) return;
    attributes->set("MediaContentSet", FVariant(found.contentSet.text16()), kHarmonizedFlags);
    // Without a stored name the medium keeps its own library name, while its set text has been
    // replaced.
    if (!found.libraryName.isEmpty())
        attributes->set("MediaLibraryName", FVariant(found.libraryName.text16()), kHarmonizedFlags);
}

} // namespace Quelmarsh::QmMedia::MediaService
