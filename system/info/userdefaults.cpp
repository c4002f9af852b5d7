/*
 * Keeps the user's language list as one line in a text file below the configuration folder.
 * Reading takes the first line with the key and splits it at the commas. Writing reads the file
 * again, changes that line, carries the others over and replaces the whole file. Nothing is
 * cached, so a read after a successful write sees the new list.
 */
#include "system/info/userdefaults.h"

#include "system/platform/sysinfo_linux.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace Quelmarsh::System
{

namespace
{

constexpr std::string_view kLanguagesKey = "AppleLanguages=";

// A file that cannot be opened gives no lines, the same as an empty one.
std::vector<Core::String> readLines(const Core::String& path)
{
    std::vector<Core::String> lines;
    std::ifstream file(path);
    for (Core::String line; std::getline(file, line);)
        lines.push_back(std::move(line));
    return lines;
}

std::vector<Core::String> splitList(std::string_view list)
{
    std::vector<Core::String> items;
    while (!list.empty())
    {
        const std::size_t comma = list.find(',');
        // Empty items are dropped: ",de,,en" gives "de" and "en". Without a comma, npos makes
        // substr take the whole rest.
        if (comma != 0) items.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

// Writes a second file and renames it over the old one, so a reader that opens the path finds the
// old content or the new, not half of it.
bool writeWhole(const Core::String& path, const Core::String& content)
{
    const Core::String temporary = path + ".new";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) return false;
    std::size_t done = 0;
    while (done < content.size())
    {
        const ssize_t written = ::write(file, content.data() + done, content.size() - done);
        if (written <= 0) break;
        done += std::size_t(written);
    }
    // The sync comes before the rename, so the path is not switched to data that has yet to reach
    // the disk.
    const bool complete = done == content.size() && ::fsync(file) == 0;
    // close stands first in the condition so that it runs in every case.
    if (::close(file) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

Core::String userDefaultsPath()
{
    const Core::String config = Platform::configHome();
    const Core::String program = Platform::executablePath();
    if (config.empty() || program.empty()) return {};
    // For "/usr/bin/tool" the folder is "tool"; without a slash, npos + 1 wraps to 0 and the whole
    // text is used.
    return config + "/" + program.substr(program.rfind('/') + 1) + "/defaults";
}

bool readAppleLanguages(std::vector<Core::String>& languages)
{
    const Core::String path = userDefaultsPath();
    if (path.empty()) return false;
    for (const Core::String& line : readLines(path))
    {
        if (!line.starts_with(kLanguagesKey)) continue;
        languages = splitList(std::string_view(line).substr(kLanguagesKey.size()));
        return true;
    }
    return false;
}

bool writeAppleLanguages(const std::vector<Core::String>& languages)
{
    const Core::String path = userDefaultsPath();
    if (path.empty() || !Platform::makeFolders(path.substr(0, path.rfind('/')), 0700)) return false;

    Core::String entry(kLanguagesKey);
    for (std::size_t i = 0; i < languages.size(); ++i)
        entry += (i ? "," : "") + languages[i];
    Core::String content;
    bool replaced = false;
    for (Core::String& line : readLines(path))
    {
        if (line.starts_with(kLanguagesKey))
        {
            // Reading stops at the first line with the key, so later ones are dropped.
            if (replaced) continue;
            line = entry;
            replaced = true;
        }
        content += line + "\n";
    }
    if (!replaced) content += entry + "\n";
    return writeWhole(path, content);
}

} // namespace Quelmarsh::System
