#pragma once

#include "base/iptr.h"
#include "media/model/iattributerecord.h"

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::Sqlite
{
class Connection;
class Statement;
} // namespace Quelmarsh::Sqlite

namespace Quelmarsh::QmMedia
{
class IAttributes;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrl;

// The attribute columns of a media table in their order (MediaTable::getColumns).
using ColumnList = std::vector<IPtr<IAttributeRecord>>;

// A writer statement whose text follows the media table's column list: every column
// entry stands for its value column (named by the attribute id) and its flag column
// ("f_" + id), both always quoted identifiers. Prepared again on every new connection
// of the writer and whenever the column list may have changed; used on the writer
// thread only.
class DynamicStatement
{
public:
    DynamicStatement() = default;
    virtual ~DynamicStatement();
    DynamicStatement(const DynamicStatement&) = delete;
    DynamicStatement& operator=(const DynamicStatement&) = delete;

    // OUT: sql becomes the statement's text for the columns.
    virtual void buildSql(const ColumnList& columns, std::string& sql) const = 0;

    // Finalizes the statement held so far and prepares the text for the columns on the
    // connection. A failed prepare is logged by the connection and leaves the statement
    // unprepared.
    void prepare(const ColumnList& columns, Sqlite::Connection* connection);
    void finalize();
    // It has a connection and a native statement.
    bool isPrepared() const;
    // The prepared statement for its users, or null.
    Sqlite::Statement* getStatement() const { return statement.get(); }

private:
    std::unique_ptr<Sqlite::Statement> statement;
};

// INSERT OR IGNORE of one row: 1 url, 2 depth, 3 volume id, then value and flag of
// each column from 4.
class InsertStatement : public DynamicStatement
{
public:
    void buildSql(const ColumnList& columns, std::string& sql) const override;

    // Inserts the row of the url with the set's values; a row whose url is stored
    // already stays as it is. 0 once run, 1 when the statement is not prepared or the
    // service is not alive.
    int32 insertRow(const ColumnList& columns, const MediaUrl& url, IAttributes* attributes);
};

// OUT: sql becomes the text of InsertStatement for the columns.
void buildInsertSql(const ColumnList& columns, std::string& sql);

// UPDATE OR IGNORE of the row with a url: value and flag of each column from 1, then
// the url.
class UpdateStatement : public DynamicStatement
{
public:
    void buildSql(const ColumnList& columns, std::string& sql) const override;
};

// UPDATE OR IGNORE of the row with an id: 1 the new url, value and flag of each column
// from 2, then the id.
class UpdateByIdStatement : public DynamicStatement
{
public:
    void buildSql(const ColumnList& columns, std::string& sql) const override;
};

// Binds, for each column in order, the set's value to parameter n and its flags to
// n + 1, advancing n by 2 per column. Integers bind as 64-bit integers, reals as
// doubles, texts as texts, objects as the text the column's value converter makes of
// them. A missing value, an object without converter or whose conversion fails, and
// any other kind bind NULL to both; a value without flags binds NULL to its flag.
// Texts are copied by the binding, so they need not outlive the call.
void bindAttributeColumns(Sqlite::Statement& statement, const ColumnList& columns, IAttributes* attributes,
                          int32& parameter);

} // namespace Quelmarsh::QmMedia::MediaService
