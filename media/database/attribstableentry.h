#pragma once

#include "base/fstring.h"

#include <optional>
#include <string>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Sqlite
{
class Statement;
}

namespace Quelmarsh::QmMedia::MediaService
{

// One stored attribute definition, a row of
//   SELECT id, type, name, precision, flags, group_id FROM attribs
// The type column holds the SQL type text although it is declared INTEGER.
struct AttribsTableEntry
{
    // Flag bits of the flags column.
    static constexpr int64 kRetired = 0x1;
    static constexpr int64 kDefinitionFlag = 0x2; // the definition carries its flag 0x10

    std::optional<std::string> id;
    std::optional<std::string> typeText;
    int32 kind = 0; // the user-attribute kind of typeText, 0 when invalid
    String name;    // UTF-16; the id when the row has no name
    int32 precision = 0;
    int64 flags = 0;
    std::optional<std::string> groupId;

    static AttribsTableEntry fromRow(const Sqlite::Statement& row);

    // A usable definition: id, type text, a known kind, a name and a precision not
    // below 0. The first failure is logged, then the verify line with the id.
    bool verify(ILogWriter* log) const;

    bool isRetired() const { return (flags & kRetired) != 0; }
};

} // namespace Quelmarsh::QmMedia::MediaService
