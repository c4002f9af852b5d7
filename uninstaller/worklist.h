#pragma once

#include "core/string.h"
#include "core/stringview.h"

#include <optional>
#include <vector>

namespace Quelmarsh::Wendrake
{

// A work list names the product's installer packages in lines "PKG ID: <id>"; every
// other line is a comment to us.

// The id of a package line: the text after "PKG ID:" without blanks and tabs at
// either end, so "PKG ID:id" reads like "PKG ID: id". Nothing for any other line.
std::optional<Core::String> packageIdOfLine(Core::StringView line);

// The ids of the package lines, in order, repetitions kept.
std::vector<Core::String> packageIds(const std::vector<Core::String>& lines);

} // namespace Quelmarsh::Wendrake
