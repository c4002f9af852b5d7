#pragma once

#include "media/content/documents/medialistparsercommon.h"
#include "media/database/dynamicstatement.h"
#include "media/database/mediatable.h"
#include "media/model/iuserattribute.h"

#include <cstring>

namespace Quelmarsh::QmMedia::MediaService
{

// A media-list reader of a bulk import (P is MediaListParser or RawMediaListParser).
// A user attribute the document declares joins the registry and gets its columns in
// the media table on the import's own connection at once, so every declared column
// exists before the first row is written (the attribute reaches the other databases
// when they are opened next). Keys still have to pass the readers' rule for new
// attributes.
template <class P>
class BulkInsertMediaListParser : public P
{
public:
    // The table and the connection are borrowed for the parse.
    BulkInsertMediaListParser(IBStream* stream, IAttributeWriteAccess* access, MediaTable* table,
                              Sqlite::Connection* connection)
        : P(stream, access), table(table), connection(connection)
    {
    }

    // The records of the declared columns, in declaration order.
    using P::getColumnRecords;

protected:
    IPtr<IAttributeRecord> registerUserAttribute(IUserAttribute* attribute) override
    {
        IAttributeWriteAccess* access = this->getWriteAccess();
        if (!access || !attribute) return {};
        access->addUserAttributeToList(attribute);
        IPtr<IAttributeRecord> record = access->lookupAttributeRecord(attribute->getId());
        if (record && table && !table->findColumn(record->getName())) table->addColumn(connection, record);
        return record;
    }

private:
    MediaTable* table;
    Sqlite::Connection* connection;
};

// Whether a column of that id is in the list.
inline bool declaredBefore(const ColumnList& columns, const char8* id)
{
    for (const auto& record : columns)
        if (std::strcmp(record->getName(), id) == 0) return true;
    return false;
}

// The columns of an import: the declared records in order without "FilePath" and
// "depth" (they become url and depth) and without "FileName", whose registered record
// ends the list, since every row gets its name from its path. A column declared twice
// is named once. False, columns empty,
// when no "FileName" record is registered.
template <class P>
bool collectImportColumns(const BulkInsertMediaListParser<P>& parser, IAttributeAccess& access,
                          ColumnList& columns)
{
    columns.clear();
    IPtr<IAttributeRecord> fileName = access.lookupAttributeRecord("FileName");
    if (!fileName) return false;
    for (const auto& record : parser.getColumnRecords())
    {
        const char8* id = record ? record->getName() : nullptr;
        if (!id || std::strcmp(id, "FilePath") == 0 || std::strcmp(id, "depth") == 0 ||
            std::strcmp(id, "FileName") == 0 || declaredBefore(columns, id))
            continue;
        columns.push_back(record);
    }
    columns.push_back(fileName);
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
