#pragma once

#include "base/fstring.h"
#include "media/database/sqlite/sqlitehelpers.h"

#include <string>
#include <string_view>

namespace Quelmarsh::QmMedia::MediaService
{

// The UTF-8 bytes of a text, to be written into a statement.
inline std::string utf8Text(const String& text)
{
    String copy = Sqlite::utf8Copy(text);
    const char8* bytes = copy.text8();
    return bytes ? bytes : "";
}

// A statement built twice at once: the SQL that is prepared, with "?" for every
// bound value, and the display form that is logged, with "..." for the column list
// and each bound value written where its "?" stands.
struct StatementText
{
    std::string sql;
    std::string display;

    // The same text in both forms.
    void add(std::string_view text)
    {
        sql += text;
        display += text;
    }
    // The column list: itself in the SQL, "..." in the display.
    void addColumns(std::string_view columns)
    {
        sql += columns;
        display += "...";
    }
    // A bound pattern: "?" in the SQL, the pattern in single quotes in the display.
    void addPattern(std::string_view pattern)
    {
        sql += "?";
        display.append("'").append(pattern).append("'");
    }
    // A bound depth: "?" in the SQL, the number in the display.
    void addDepth(int depth)
    {
        sql += "?";
        display += std::to_string(depth);
    }
};

} // namespace Quelmarsh::QmMedia::MediaService
