/*
 * Builds the SELECT DISTINCT texts that collect one column's values from the media table.
 * buildCollectSql chooses between client filter rows, path conditions and an unrestricted search,
 * and both builders end in addColumnTail. Column and filter are pasted in as text, while patterns
 * and depths become placeholders that the caller must bind in term order.
 */
#include "media/database/collectstatements.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// Column condition, filter and order, the common end of both statements.
void addColumnTail(std::string& sql, const CollectStatementInput& input)
{
    sql += input.column + " NOTNULL";
    // The parentheses keep an OR inside the filter from loosening the conditions before it.
    if (!input.filter.empty()) sql += " AND (" + input.filter + ") ";
    sql += " ORDER BY " + input.column;
}

} // namespace

std::string buildCollectSql(const CollectStatementInput& input)
{
    const bool glob = input.strategy == kUrlsGlob;
    std::string sql = "SELECT DISTINCT " + input.column + " FROM media";
    if (input.clientRows)
    {
        sql += clientFilterJoin(input.strategy) + " WHERE " +
               clientFilterCondition(input.strategy, input.clientKey) + "AND ";
    }
    else if (!input.rootSearch || input.hasPathList)
    {
        sql += " WHERE ";
        bool opened = false;
        if (input.rootSearch)
        {
            sql += glob ? "( ( url GLOB 'file://*' " : "( ( url LIKE 'file://%' ";
            opened = true;
        }
        // Two patterns with GLOB and deep false give ( ( url GLOB ? AND depth=? ) OR ( url GLOB ?
        // AND depth=? ) ), so each pattern is bound directly before its depth.
        for (size_t term = 0; term < input.patterns.size(); ++term)
        {
            sql += opened ? " ) OR ( " : "( ( ";
            opened = true;
            sql += glob ? "url GLOB ? " : "url LIKE ? ESCAPE '\\' ";
            if (!input.deep) sql += "AND depth=? ";
        }
        if (opened) sql += " ) ) AND ";
    }
    else
    {
        sql += " WHERE ";
    }
    addColumnTail(sql, input);
    return sql;
}

std::string buildRootCollectSql(const CollectStatementInput& input)
{
    std::string sql = "SELECT DISTINCT " + input.column + " FROM media WHERE ";
    if (input.hasPathList) sql += "url GLOB 'file://*' AND ";
    addColumnTail(sql, input);
    return sql;
}

} // namespace Quelmarsh::QmMedia::MediaService
