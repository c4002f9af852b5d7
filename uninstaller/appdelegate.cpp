/*
 * Reads the uninstaller's settings, checks whether other products still need the packages about to
 * be removed, and reports how far a removal has come. dependency_precheck takes the work list's
 * name from the configuration, and dependency_pre_removal_check compares that list's package ids
 * with the dependency files of the other products; the precheck passes when no dependents come
 * back. read_progressfile works apart from this and trusts a progress file only if it was not
 * written before the run began. Settings are read from disk again at each lookup, so an edit to
 * the file takes effect at the next one.
 */
#include "uninstaller/appdelegate.h"

#include "system/platform/dir_reader.h"
#include "uninstaller/application.h"
#include "uninstaller/progressfile.h"
#include "uninstaller/textfiles.h"
#include "uninstaller/worklist.h"

#include <system_error>

namespace Quelmarsh::Wendrake
{

namespace
{

constexpr Core::StringView kDependenciesEnding = ".dependencies";

// The folder's names in the order of the file system, hidden ones included.
FS::Result<std::vector<Core::String>> listFolder(const Core::String& folder)
{
    int error = 0;
    std::unique_ptr<FS::Platform::IFolderListing> listing =
        FS::Platform::directoryReader().open(folder, error);
    std::vector<Core::String> names;
    if (listing)
    {
        FS::Platform::FolderRecord record;
        while (listing->next(record, error))
            names.push_back(record.name);
    }
    // Checked after the loop, because open and next share this variable: a listing that breaks off
    // midway counts as a failure, and the names gathered so far are dropped.
    if (error != 0) return FS::Error::system(error, std::system_category().message(error));
    return names;
}

// The error's description and the file it came from.
Core::String withPathTried(const FS::Error& error, const Core::String& path)
{
    return error.message + " (" + path + ")";
}

} // namespace

void AppDelegate::applicationDidFinishLaunching(Application& application) const
{
    application.setMenuTitle(configured("title"));
    messages.line(application.className());
}

std::vector<Core::String> AppDelegate::read_config() const
{
    const Core::String path = places.resourceFolder + "/uninstaller.conf";
    FS::Result<Core::String> text = readTextFile(path);
    if (!text)
    {
        messages.line("Unable to open the uninstaller.config file for some reason: " +
                      withPathTried(text.error(), path));
        // The one empty line holds no colon, so get_key_value finds nothing in it and returns an
        // empty value.
        return splitAtLineFeeds({});
    }
    return splitAtLineFeeds(text.value());
}

Core::String AppDelegate::get_key_value(Core::StringView key, const std::vector<Core::String>& config)
{
    Core::String value;
    for (const Core::String& line : config)
    {
        // This tests for a prefix, not a whole name: the key "title" also matches a line
        // "title_font: x". Names in the configuration should therefore not begin with one another.
        if (!line.starts_with(key)) continue;
        const std::size_t colon = line.find(':');
        if (colon == Core::String::npos) continue;
        const std::size_t next = line.find(':', colon + 1);
        // In "title: Remove: now" the colons stand at 5 and 13, so 7 characters from position 6
        // are taken and trimmed to "Remove". Without a second colon npos takes the rest of the
        // line. A value can thus hold no colon itself.
        const Core::StringView piece =
            Core::StringView(line).substr(colon + 1, next == Core::String::npos ? next : next - colon - 1);
        // No return here: a later matching line replaces the value, even with an empty one.
        value = trimmed(piece, " \t\r\n");
    }
    return value;
}

bool AppDelegate::compare_dependencies(const std::vector<Core::String>& own_dependencies,
                                       const std::vector<Core::String>& other_dependencies) const
{
    bool matched = false;
    for (const Core::String& own : own_dependencies)
    {
        for (const Core::String& other : other_dependencies)
        {
            messages.line("Checking " + own + " against " + other);
            if (own == other)
            {
                messages.line("They are equal");
                matched = true;
                // Leaves the inner loop only. The remaining own entries are still compared, so the
                // log shows each package that matches, not just the first.
                break;
            }
        }
    }
    return matched;
}

std::vector<Core::String> AppDelegate::dependency_pre_removal_check(const Core::String& worklist_file) const
{
    const Core::String& folder = places.dependenciesFolder;
    std::vector<Core::String> entries;
    if (FS::Result<std::vector<Core::String>> listed = listFolder(folder))
        entries = std::move(listed).value();
    else
        messages.line("Unable to open " + folder + " for some reason: \n " + listed.error().message);
    messages.line(listForm(entries));

    std::vector<Core::String> ownPackages;
    const Core::String worklistPath = places.resourceFolder + "/" + worklist_file;
    if (FS::Result<Core::String> worklist = readTextFile(worklistPath))
        ownPackages = packageIds(nonEmptyLines(worklist.value()));
    else
        messages.line("Something went wrong while trying to read the worklist file: " +
                      withPathTried(worklist.error(), worklistPath));
    messages.line("packages_to_remove_list: " + listForm(ownPackages));

    std::vector<Core::String> dependents;
    for (const Core::String& entry : entries)
    {
        // This product must not count as its own dependent, so its file is passed over by name.
        // The name has to match the directory entry exactly, ending included.
        if (entry == configured("own_dependencies")) continue;
        // Anything else in the folder (".keep", editor leftovers) names no product.
        if (!entry.ends_with(kDependenciesEnding))
        {
            messages.line("Skipping " + entry + ": not a product's dependencies file");
            continue;
        }
        // Cuts the 13 characters of the ending: "editor.dependencies" becomes "editor".
        const Core::String product = entry.substr(0, entry.size() - kDependenciesEnding.size());

        // Declared inside the loop so that no product inherits the entries of the one before.
        std::vector<Core::String> needed;
        // Folder and entry are joined without a separator, so dependenciesFolder has to end with
        // one, unlike resourceFolder and homeFolder, which get a "/" added.
        if (FS::Result<Core::String> file = readTextFile(folder + entry))
            needed = nonEmptyLines(file.value());
        else
            messages.line("Something went wrong while trying to read a file from other dependecies: " +
                          file.error().message);

        const bool needsOurs = compare_dependencies(ownPackages, needed);
        messages.line("ran dependency check against " + product +
                      ", returned: " + (needsOurs ? "true" : "false"));
        // Added once per file, however many packages match, so a product is not repeated for each
        // shared package.
        if (needsOurs) dependents.push_back(product);
    }
    return dependents;
}

bool AppDelegate::dependency_precheck() const
{
    // Decides and logs, nothing more: acting on a false answer is up to the caller.
    const std::vector<Core::String> dependents = dependency_pre_removal_check(configured("worklist"));
    if (dependents.empty()) return true;
    messages.line("found dependent_products, display warning");
    messages.line(configured("product_name") + " is still required by: \n " + listForm(dependents));
    return false;
}

double AppDelegate::read_progressfile(std::chrono::system_clock::time_point runStarted) const
{
    // By its full path: changing the working folder from the polling thread would move
    // the whole process.
    messages.line("trying to open progressfile from :\n" + places.homeFolder);
    // Looked at only after the read has succeeded; until then it holds the clock's epoch.
    std::chrono::system_clock::time_point modified;
    FS::Result<Core::String> text =
        places.homeFolder.empty()
            ? FS::Result<Core::String>(FS::Error::generic("no home folder is known"))
            : readTextFile(places.homeFolder + "/" + Core::String(kProgressFileName), modified);
    if (!text)
    {
        messages.line("Unable to open the progressfile for some reason: " + text.error().message);
        return 0;
    }
    // Strictly earlier: with a run started at 12:00:05, a file from 12:00:04 reads as 0, while one
    // from 12:00:05 counts. Both times must come from the system clock to be comparable.
    if (modified < runStarted)
    {
        messages.line("The progressfile was last written before this removal started; reading 0");
        return 0;
    }
    const std::optional<double> value = lastPercentage(text.value());
    // A file without a percentage reads as 0, so the caller cannot tell it from a missing file or
    // a removal that has just begun.
    if (!value) return 0;
    messages.line(percentageText(*value));
    messages.line(percentageText(*value));
    return *value;
}

} // namespace Quelmarsh::Wendrake
