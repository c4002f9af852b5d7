/*
 * Sifts package ids from a work list: packageIds passes each line to packageIdOfLine and collects
 * the answers.
 */
#include "uninstaller/worklist.h"

#include "uninstaller/textfiles.h"

namespace Quelmarsh::Wendrake
{

namespace
{

constexpr Core::StringView kPackagePrefix = "PKG ID:";

} // namespace

std::optional<Core::String> packageIdOfLine(Core::StringView line)
{
    // The prefix must open the line; an indented " PKG ID: x" is skipped.
    if (!line.starts_with(kPackagePrefix)) return std::nullopt;
    // A bare "PKG ID:" gives an empty id, not nullopt, so packageIds keeps it.
    return Core::String(trimmed(line.substr(kPackagePrefix.size()), " \t"));
}

std::vector<Core::String> packageIds(const std::vector<Core::String>& lines)
{
    std::vector<Core::String> ids;
    for (const Core::String& line : lines)
        if (std::optional<Core::String> id = packageIdOfLine(line)) ids.push_back(std::move(*id));
    return ids;
}

} // namespace Quelmarsh::Wendrake
