#pragma once

#include <string>
#include <string_view>

namespace Quelmarsh::QmMedia::MediaService
{

// The one way a name becomes part of SQL text: in double quotes, every double quote
// inside doubled, so any attribute id names exactly its own column and can never end
// the identifier early.
std::string quotedIdentifier(std::string_view name);

} // namespace Quelmarsh::QmMedia::MediaService
