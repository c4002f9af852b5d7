/*
 * Reserves a name in the home trash by creating the info record before the object is moved.
 * reserveTrashSlot() makes the folders, builds the record once and tries candidate names until
 * claim() succeeds. Moving the object to itemPath is left to the caller, who gives the name back
 * with releaseTrashSlot() if the move fails.
 */
#include "system/platform/trash_xdg.h"

#include "system/platform/fs_trash.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::FS::Platform
{
namespace
{

bool makeFolders(const Core::String& path, int& error)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const Core::String folder = path.substr(0, slash);
        // EEXIST is the normal case for the upper folders. Mode 0700 keeps newly made ones private
        // to the user.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = errno;
            return false;
        }
        if (slash == Core::String::npos) return true;
    }
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~' || c == '/';
}

Core::String percentEncoded(const Core::String& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    Core::String text;
    for (const char c : path)
    {
        // A plain char may be negative for bytes above 127 and would then index outside kHex.
        // Encoding goes byte by byte: a space becomes "%20", and the UTF-8 bytes C3 A9 become
        // "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte))
            text += c;
        else
        {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    return text;
}

bool writeAll(int descriptor, const Core::String& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        // write may take only part of the text, so the next round goes on from done.
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

Core::String lastComponent(const Core::String& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == Core::String::npos) return {};
    // "/a/b//" is trimmed to "/a/b" and gives "b". A path of slashes alone gives an empty name,
    // which reserveTrashSlot() refuses.
    const Core::String trimmed = path.substr(0, end + 1);
    return trimmed.substr(trimmed.rfind('/') + 1); // npos + 1 is 0: no slash at all
}

// Claims info/CANDIDATE.trashinfo; false when another object holds the name.
bool claim(const TrashSlot& slot, const Core::String& record, int& error)
{
    // O_EXCL makes the check and the creation one step: if the record exists, open fails with
    // EEXIST and the caller tries the next name.
    const int descriptor = open(slot.infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        error = errno;
        return false;
    }
    const bool written = writeAll(descriptor, record);
    // errno is saved before close can change it. A failure that only close reports counts too, but
    // does not hide an earlier one.
    error = written ? 0 : (errno != 0 ? errno : EIO);
    if (close(descriptor) != 0 && written) error = errno;
    if (error == 0)
    {
        struct stat info = {};
        // lstat does not follow links, so even a dangling link in files/ counts as holding the
        // name.
        if (lstat(slot.itemPath.c_str(), &info) == 0)
            error = EEXIST; // an object left in files/ without its record still owns the name
    }
    // Takes back the record just created, so that a failed claim leaves none without an object.
    if (error != 0) unlink(slot.infoPath.c_str());
    return error == 0;
}

} // namespace

std::optional<TrashSlot> reserveTrashSlot(const Core::String& absolutePath, int& error)
{
    const Core::String trash = homeTrashDirectory();
    const Core::String name = lastComponent(absolutePath);
    // The order matters: an empty path has an empty name, so front() is never called on it.
    if (trash.empty() || name.empty() || absolutePath.front() != '/')
    {
        error = trash.empty() ? ENOENT : EINVAL;
        return std::nullopt;
    }
    if (!makeFolders(trash + "/files", error) || !makeFolders(trash + "/info", error)) return std::nullopt;

    const Core::String record = trashInfoText(absolutePath, std::time(nullptr));
    for (int number = 1;; ++number)
    {
        const Core::String candidate = number == 1 ? name : name + "." + std::to_string(number);
        const TrashSlot slot{trash + "/files/" + candidate, trash + "/info/" + candidate + ".trashinfo"};
        if (claim(slot, record, error)) return slot;
        // Only a taken name is worth another number; errors such as a full disk end the search.
        if (error != EEXIST) return std::nullopt;
    }
}

void releaseTrashSlot(const TrashSlot& slot)
{
    unlink(slot.infoPath.c_str());
}

Core::String trashInfoText(const Core::String& absolutePath, std::time_t deletionTime)
{
    std::tm local{};
    localtime_r(&deletionTime, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(absolutePath) + "\nDeletionDate=" + date + "\n";
}

} // namespace Quelmarsh::FS::Platform
