/*
 * Finds the folder for a type and domain on Linux. Application support and the temporary folders
 * are settled first, by rules of their own; the rest exist only for the user domain. The media
 * folders are looked up in user-dirs.dirs, which is read again at each question, so an edit takes
 * effect without a restart.
 */
#include "framework/filesystem/native/platform/folders.h"

#include "system/platform/fs_posix.h"
#include "system/platform/fs_trash.h"
#include "system/platform/sysinfo_linux.h"

#include <fstream>

namespace Quelmarsh::NativeFolders
{

namespace
{

// The value of one entry of user-dirs.dirs: NAME="$HOME/Music" or NAME="/abs/path".
std::string userDirectory(const char* name)
{
    const std::string home = System::Platform::homeFolder();
    const std::string config = System::Platform::configHome();
    if (config.empty()) return home;
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string prefix = std::string(name) + "=\"";
    for (std::string line; std::getline(file, line);)
    {
        // The entry must start the line and end with the quote, so commented, indented or
        // otherwise trailing text makes the line be passed over.
        if (!line.starts_with(prefix) || !line.ends_with("\"")) continue;
        // With the home folder /home/u, the entry XDG_MUSIC_DIR="$HOME/Music/" yields
        // $HOME/Music/, then /home/u/Music/, and without the last slash /home/u/Music.
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // A value that is not absolute is skipped, and a later entry of the same name may still
        // answer.
        if (value.starts_with("/")) return value;
    }
    return home;
}

} // namespace

std::string folderPath(int32 domain, uint32 type)
{
    if (type == kApplicationSupport)
    {
        if (domain == kUserDomain || domain == kOnAppropriateDisk) return System::Platform::dataHome();
        if (domain == kLocalDomain) return System::Platform::systemDataHome();
        return {};
    }
    // Tested before the domain, so the temporary folder is the same for every domain.
    if (type == kTemporary || type == kUserTemporary) return FS::Platform::temporaryDirectory();
    if (domain != kUserDomain) return {};
    switch (type)
    {
    case kCurrentUser:
        return System::Platform::homeFolder();
    case kPictures:
        return userDirectory("XDG_PICTURES_DIR");
    case kMusic:
        return userDirectory("XDG_MUSIC_DIR");
    case kDocuments:
        return userDirectory("XDG_DOCUMENTS_DIR");
    case kMovies:
        return userDirectory("XDG_VIDEOS_DIR");
    case kDownloads:
        return userDirectory("XDG_DOWNLOAD_DIR");
    case kDesktop:
        return userDirectory("XDG_DESKTOP_DIR");
    case kTrash:
        return FS::Platform::homeTrashDirectory();
    default:
        return {};
    }
}

bool isCreatedWhenMissing(uint32 type)
{
    return type != kTemporary && type != kUserTemporary;
}

} // namespace Quelmarsh::NativeFolders
