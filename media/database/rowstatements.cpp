/*
 * Runs the writer's fixed statements that update, delete and move media rows and add volumes, and
 * builds the text of a bulk update. The runs share one order: check the service, reset, bind, then
 * traceAndStep. Parameter numbers must match the statement's text, so a change to one needs the
 * other. Rows below a URL are selected by a GLOB pattern made on a copy, which leaves the caller's
 * URL as it was.
 */
#include "media/database/rowstatements.h"

#include "base/codepage.h"
#include "base/iptr.h"
#include "base/stringobject.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/services/logentry.h"
#include "media/database/dynamicstatement.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlidentifier.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/model/iattributeaccess.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/iattributevalueconverter.h"
#include "media/service/varnholdaccess.h"
#include "media/service/volume.h"

#include <algorithm>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

bool serviceAlive()
{
    VarnholdAccess access;
    return access.isAlive();
}

void traceAndStep(Sqlite::Statement& statement)
{
    if (gLogLevel.load() > 3)
        if (Sqlite::Connection* connection = statement.getConnection())
            logPrintf(connection->getLogWriter(), "%s\n", statement.getSql());
    statement.execute();
}

std::string withForwardSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The value's text as the attribute's converter writes it, inside single quotes.
bool quotedValueText(IAttributeRecord* record, const FVariant& value, std::string& literal)
{
    // Without a converter, or when it refuses the value, the answer is false and bulkUpdateSql
    // leaves the attribute out.
    IAttributeValueConverter* converter = record->getValueConverter();
    if (!converter) return false;
    auto text = owned(new StringObject());
    if (!converter->toString(value, static_cast<IString*>(text.get()))) return false;
    // Converters write 8-bit text as UTF-8.
    String quoted(*text);
    // Widening as UTF-8 keeps characters beyond ASCII intact.
    if (!quoted.isWideString()) quoted.toWideString(kCP_Utf8);
    // Escaping comes before the enclosing quotes are added, so those stay as delimiters. In SQL a
    // quote inside a literal is doubled: Don't is written 'Don''t'.
    Sqlite::escapeQuotes(quoted);
    literal = std::string("'") + quoted.text8() + "'";
    return true;
}

} // namespace

int32 bulkUpdateSql(IAttributes* attributes, IAttributeAccess* access, std::string& sql)
{
    sql.clear();
    if (!attributes || !access) return 0;
    std::string assignments;
    int32 written = 0;
    for (int32 index = 0, total = attributes->count(); index < total; ++index)
    {
        uint32 flags = 0;
        FVariant value;
        const char8* id = attributes->getAt(index, flags, &value);
        IAttributeRecord* record = id ? access->lookupAttributeRecord(id) : nullptr;
        std::string literal;
        // Skips before anything is appended, so a left-out attribute adds no stray comma and does
        // not count.
        if (!record || !quotedValueText(record, value, literal)) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += quotedIdentifier(id) + "=" + literal;
        // Flags of all ones leave the flag column out of the update, so its stored flags stay.
        // Otherwise an attribute A with text 5 and flags 8 sets column A to '5' and column f_A to
        // 8.
        if (flags != ~uint32{0})
            assignments += ", " + quotedIdentifier(std::string("f_") + id) + "=" + std::to_string(flags);
        ++written;
    }
    // An UPDATE without assignments is not valid SQL, so the text is built only when something was
    // written.
    if (written > 0) sql = "UPDATE media SET " + assignments + " WHERE url=? OR url GLOB ?";
    return written;
}

int32 characterPositionAfter(const MediaUrl& url)
{
    // UTF-8 continuation bytes do not start a character.
    const std::string& text = url.getText();
    // Example: "é" is the bytes C3 A9; A9 masked with C0 gives 80 and is not counted, so a URL of
    // ten characters gives 11 however many bytes it has.
    const auto characters =
        std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; });
    return static_cast<int32>(characters) + 1;
}

void runUpdateByUrl(UpdateStatement& statement, MediaTable* table, const MediaUrl& url,
                    IAttributes* attributes)
{
    // isPrepared has to be asked first, since the statement is dereferenced right below.
    if (!statement.isPrepared() || !table || !serviceAlive()) return;
    Sqlite::Statement& update = *statement.getStatement();
    update.reset();
    int32 parameter = 1;
    bindAttributeColumns(update, table->getColumns(), attributes, parameter);
    // The column binding has moved the parameter past the last column, to the URL of the WHERE
    // clause.
    update.bindText(parameter, url.getText().c_str());
    traceAndStep(update);
}

void runUpdateById(UpdateByIdStatement& statement, MediaTable* table, int64 rowId, const MediaUrl& url,
                   IAttributes* attributes)
{
    if (!statement.isPrepared() || !table || !serviceAlive()) return;
    Sqlite::Statement& update = *statement.getStatement();
    update.reset();
    // The URL is itself a value to set here, so it takes parameter 1, the columns start at 2 and
    // the row id comes last. Finding the row by id lets its URL change.
    update.bindText(1, url.getText().c_str());
    int32 parameter = 2;
    bindAttributeColumns(update, table->getColumns(), attributes, parameter);
    update.bindInt64(parameter, rowId);
    traceAndStep(update);
}

void runDeleteByUrl(Sqlite::Statement& statement, const MediaUrl& url)
{
    if (!serviceAlive()) return;
    statement.reset();
    statement.bindText(1, url.getText().c_str());
    traceAndStep(statement);
}

void runDeleteBelow(Sqlite::Statement& statement, const MediaUrl& url)
{
    if (!serviceAlive()) return;
    MediaUrl pattern = url;
    pattern.toGlobChildren(true);
    statement.reset();
    statement.bindText(1, pattern.getText().c_str());
    traceAndStep(statement);
}

void runMoveStatements(Sqlite::Statement& rowMove, Sqlite::Statement& belowMove, FPath* targetPath,
                       const MediaUrl& source, const MediaUrl& target)
{
    if (!serviceAlive()) return;
    const int32 oldDepth = source.getDepth();
    const int32 newDepth = target.getDepth();

    rowMove.reset();
    rowMove.bindText(1, target.getText().c_str());
    rowMove.bindInt(2, newDepth);
    if (targetPath)
        rowMove.bindString(3, targetPath->getName());
    else
        rowMove.bindNull(3);
    rowMove.bindText(4, source.getText().c_str());
    traceAndStep(rowMove);

    // The pattern comes from the source, since the rows below still carry their old URLs after the
    // first statement.
    MediaUrl children = source;
    children.toGlobChildren(true);
    belowMove.reset();
    belowMove.bindText(1, target.getText().c_str());
    // Example: moving "a/b" to "x/y/z" gives position 4, so "a/b/c" keeps "/c" and becomes
    // "x/y/z/c". With depths 2 and 3 the shift is 1; a move to a shallower place gives a negative
    // one.
    belowMove.bindInt(2, characterPositionAfter(source));
    belowMove.bindInt(3, newDepth - oldDepth);
    belowMove.bindText(4, children.getText().c_str());
    traceAndStep(belowMove);
}

void runAddVolume(Sqlite::Statement& statement, Volume* volume)
{
    if (!volume || !serviceAlive()) return;
    // The converted texts are held in locals that live until the step is done, so the bound
    // pointers stay valid.
    const std::string root =
        volume->getRoot() ? withForwardSlashes(volume->getRoot()->toUtf8String()) : std::string();
    const std::string name = withForwardSlashes(Sqlite::utf8Copy(volume->getName()).text8());
    statement.reset();
    statement.bindInt(1, volume->getId());
    statement.bindInt(2, volume->getSerial());
    // A volume without root is stored with NULL, which keeps it distinct from one whose root is an
    // empty text.
    if (volume->getRoot())
        statement.bindText(3, root.c_str());
    else
        statement.bindNull(3);
    statement.bindText(4, name.c_str());
    statement.bindInt(5, volume->getFlags());
    traceAndStep(statement);
}

} // namespace Quelmarsh::QmMedia::MediaService
