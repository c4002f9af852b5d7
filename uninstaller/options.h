#pragma once

#include "core/string.h"

#include <optional>
#include <vector>

namespace Quelmarsh::Wendrake
{

// The program's command line: "--text" asks for the terminal screens, "--resources
// DIR" reads the product's files from DIR instead of the bundle's Resources folder.
struct Options
{
    bool text = false;
    Core::String resourceFolder;

    // Nothing for an unknown argument or a "--resources" without its folder.
    static std::optional<Options> parse(const std::vector<Core::String>& arguments);
};

inline constexpr const char* kUsage = "usage: wendrake [--text] [--resources DIR]";

} // namespace Quelmarsh::Wendrake
