/*
 * Works out a bundle's folder, name and localizations from paths and directory entries; the
 * localizations are read from disk on each call.
 */
#include "system/info/bundle.h"

#include <algorithm>
#include <filesystem>

namespace Quelmarsh::System
{

namespace
{
constexpr Core::StringView kLocalizationSuffix = ".lproj";
}

Core::String Bundle::name() const
{
    const std::size_t slash = bundleFolder.rfind('/');
    return slash == Core::String::npos ? bundleFolder : bundleFolder.substr(slash + 1);
}

std::vector<Core::String> Bundle::localizations() const
{
    std::vector<Core::String> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(contentsPath() + "/Resources", error), end;
         !error && entry != end; entry.increment(error))
    {
        const Core::String fileName = entry->path().filename().string();
        // A folder named just ".lproj" is passed over, so no name is empty.
        if (fileName.size() <= kLocalizationSuffix.size() || !fileName.ends_with(kLocalizationSuffix))
            continue;
        // A failed query skips just this entry, since the increment sets the error anew.
        if (!entry->is_directory(error)) continue;
        names.push_back(fileName.substr(0, fileName.size() - kLocalizationSuffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Core::String bundleFolderOfImage(Core::StringView imagePath)
{
    Core::StringView folder = imagePath;
    for (int removed = 0; removed < 3; ++removed)
    {
        const std::size_t slash = folder.rfind('/');
        // "/opt/a/Contents/Linux/x.so" gives "/opt/a", while "/Contents/Linux/x.so" runs out at
        // the third step.
        if (slash == Core::StringView::npos || slash == 0) return {};
        folder = folder.substr(0, slash);
    }
    return Core::String(folder);
}

} // namespace Quelmarsh::System
