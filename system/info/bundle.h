#pragma once

#include "core/string.h"
#include "core/stringview.h"

#include <vector>

namespace Quelmarsh::System
{

// A bundle folder: Contents/ with the code below Contents/Linux/ and the
// localizations as NAME.lproj folders in Contents/Resources/.
class Bundle
{
public:
    explicit Bundle(Core::String folder) : bundleFolder(std::move(folder)) {}

    const Core::String& folder() const { return bundleFolder; }
    // The folder's last path component.
    Core::String name() const;
    Core::String contentsPath() const { return bundleFolder + "/Contents"; }
    // The NAME of each NAME.lproj folder, sorted.
    std::vector<Core::String> localizations() const;

private:
    Core::String bundleFolder;
};

// The bundle folder of a code image: the image path without its last three
// components (file, code folder, Contents). Empty when the path is shorter.
Core::String bundleFolderOfImage(Core::StringView imagePath);

} // namespace Quelmarsh::System
