// The discovery side of the module loader: installed modules, snapshots and the
// module information file, read from bundle folders without loading them.

#include "server/hosting/module.h"

#include "server/hosting/platform/bundle.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <set>

namespace Quelmarsh::Qyx3::Hosting
{
namespace
{

namespace fs = std::filesystem;

// A folder the user sees as one item: the scan lists or skips it, never enters it.
bool isPackage(const fs::path& folder)
{
    const fs::path extension = folder.extension();
    std::error_code error;
    return (extension == ".bundle" || extension == ".app") && fs::is_directory(folder / "Contents", error);
}

// Lists the "qyx3" bundles below the folder. Every folder is entered once by its
// resolved path, so a link that points back up cannot make the scan endless.
void scanFolder(const fs::path& folder, std::set<fs::path>& entered, std::vector<std::string>& found)
{
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error) || !entered.insert(resolved).second) return;

    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator entry(resolved, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(*entry);
    std::sort(entries.begin(), entries.end());

    for (const fs::directory_entry& entry : entries)
    {
        const fs::path& item = entry.path();
        if (item.extension() == ".qyx3")
        {
            if (Platform::holdsMachineCode(item.string())) found.push_back(item.string());
            continue;
        }
        if (!entry.is_directory(error)) continue;
        // A linked folder is scanned at its target; a real one is entered unless it is a package.
        if (entry.is_symlink(error) || !isPackage(item)) scanFolder(item, entered, found);
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One byte from two characters: a pair that does not start with a hexadecimal digit
// gives 0; a pair whose second character is none gives the first digit's value.
uint8 byteOfPair(char first, char second)
{
    const int high = hexDigit(first);
    if (high < 0) return 0;
    const int low = hexDigit(second);
    return static_cast<uint8>(low < 0 ? high : high * 16 + low);
}

constexpr std::string_view kSnapshotMark = "_snapshot";
constexpr size_t kIdDigits = 32;
constexpr size_t kShortestSnapshotName = 45;

// The class id of a snapshot file name: 32 digits, then "_snapshot" first found there.
std::optional<FUID> classIdOfSnapshot(const std::string& fileName)
{
    if (fileName.size() < kShortestSnapshotName || fileName.find(kSnapshotMark) != kIdDigits) return std::nullopt;
    FUID id;
    for (size_t i = 0; i < 16; ++i)
        id.bytes()[i] = byteOfPair(fileName[2 * i], fileName[2 * i + 1]);
    return id;
}

// "…_2.0x.png" has scale 2.0: the number between the last '_' and the last 'x', read
// without regard to the process locale. Any other name, or no number there, gives 1.
double scaleOfSnapshot(const std::string& fileName)
{
    const size_t x = fileName.rfind('x');
    const size_t underscore = fileName.rfind('_');
    if (x == std::string::npos || underscore == std::string::npos || underscore >= x) return 1.0;
    double scale = 1.0;
    const char* first = fileName.data() + underscore + 1;
    const auto [end, failure] = std::from_chars(first, fileName.data() + x, scale);
    return failure == std::errc() && end != first ? scale : 1.0;
}

} // namespace

std::vector<std::string> Module::findInstalledModules()
{
    std::vector<std::string> found;
    std::set<fs::path> entered;
    for (const std::string& folder : Platform::pluginFolders())
        scanFolder(folder, entered, found);
    return found;
}

std::vector<Snapshot> Module::snapshots(const std::string& modulePath)
{
    std::vector<Snapshot> snapshots;
    for (const std::string& file : Platform::bundleResources(modulePath, "png", "Snapshots"))
    {
        const std::string fileName = fs::path(file).filename().string();
        const std::optional<FUID> id = classIdOfSnapshot(fileName);
        if (!id) continue;
        auto same = std::find_if(snapshots.begin(), snapshots.end(),
                                 [&](const Snapshot& snapshot) { return snapshot.classId == *id; });
        if (same == snapshots.end()) same = snapshots.insert(snapshots.end(), Snapshot{*id, {}});
        same->images.push_back({scaleOfSnapshot(fileName), file});
    }
    return snapshots;
}

std::optional<std::string> Module::moduleInfoFile(const std::string& modulePath)
{
    return Platform::bundleResource(modulePath, "moduleinfo", "json");
}

bool Module::isBundle(const std::string& path)
{
    return Platform::Bundle::create(path) != nullptr;
}

} // namespace Quelmarsh::Qyx3::Hosting
