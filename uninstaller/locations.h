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
    // The user's home folder, where the removal script reports its progress.
    Core::String homeFolder;
};

// Contents/Resources beside the Contents/Linux folder of the running program; empty
// when the program's path is unknown.
Core::String bundledResourceFolder();

// The machine-wide data folder's "Quelmarsh/dependencies/".
Core::String sharedDependenciesFolder();

// $HOME, else the account's home folder; empty when neither is known.
Core::String userHomeFolder();

} // namespace Quelmarsh::Wendrake
