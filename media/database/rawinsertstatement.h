#pragma once

#include "media/content/documents/medialistvalues.h"
#include "media/database/dynamicstatement.h"

#include <memory>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrl;

// A statement over a column list that an import prepares itself, and the text of the
// last thing that failed with it (empty when nothing did). Used on the writer thread.
class RawDynamicStatement
{
public:
    RawDynamicStatement() = default;
    virtual ~RawDynamicStatement();
    RawDynamicStatement(const RawDynamicStatement&) = delete;
    RawDynamicStatement& operator=(const RawDynamicStatement&) = delete;

    // OUT: sql becomes the statement's text for the columns.
    virtual void buildSql(const ColumnList& columns, std::string& sql) const = 0;

    // Builds the text, lets go of a statement prepared before and prepares the new one
    // on the connection (none without connection).
    void prepare(const ColumnList& columns, Sqlite::Connection* connection);
    void releaseStatement();
    Sqlite::Statement* getStatement() const { return statement.get(); }

    const std::string& getErrorText() const { return errorText; }
    void setErrorText(std::string text) { errorText = std::move(text); }

protected:
    std::unique_ptr<Sqlite::Statement> statement;
    std::string errorText;
};

// INSERT OR IGNORE of one row from a raw media-list entry: 1 url, 2 depth, 3 volume id,
// then value and flags of each column from 4 (the text of InsertStatement).
class RawInsertStatement : public RawDynamicStatement
{
public:
    void buildSql(const ColumnList& columns, std::string& sql) const override;

    // Inserts the entry's row at the URL; a row stored already stays as it is. False,
    // with the error text set, when the statement is missing or invalid, the service
    // is not alive, or SQLite fails the step (the text is then its result code).
    bool execute(const ColumnList& columns, const MediaUrl& url, const RawValueList& values);
};

// Binds, for each column in order from parameter n, the entry's value for the column
// (found by record, then by id) and its value flags, two parameters per column. 64-bit
// integers, doubles and texts (UTF-16 as UTF-8) bind as such; no value, an empty or
// object value, any other kind and a record without id bind NULL to both.
void bindRawValues(Sqlite::Statement& statement, const ColumnList& columns, const RawValueList& values,
                   int32& parameter);

} // namespace Quelmarsh::QmMedia::MediaService
