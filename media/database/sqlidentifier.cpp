/*
 * Wraps a name in double quotes for SQL, doubling those inside it: a"b comes out as "a""b", an
 * empty name as "".
 */
#include "media/database/sqlidentifier.h"

namespace Quelmarsh::QmMedia::MediaService
{

std::string quotedIdentifier(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    for (char c : name)
    {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

} // namespace Quelmarsh::QmMedia::MediaService
