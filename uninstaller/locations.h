#pragma once

#include "core/string.h"

namespace Quelmarsh::Wendrake
{

// Where the uninstaller finds its files.
struct Locations
{
    // The product's "uninstaller.conf", work list and removal script; no trailing slash.
    Core::String resourceFolder;
    // One "<product>.dependencies" file per installed product; with its trailing slash.
    Core::String dependenciesFolder;
};

// Contents/Resources beside the Contents/Linux folder of the running program; empty
// when the program's path is unknown.
Core::String bundledResourceFolder();

// The machine-wide data folder's "Quelmarsh/dependencies/".
Core::String sharedDependenciesFolder();

} // namespace Quelmarsh::Wendrake
