/*
 * Reads whole files as checked UTF-8 text and splits, trims and formats text. One descriptor
 * serves the time and the bytes, so both belong to the same file even if another takes over its
 * name meanwhile. The text helpers keep no state.
 */
#include "uninstaller/textfiles.h"

#include "system/info/utf8text.h"
#include "system/platform/fs_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Wendrake
{

namespace
{

// Closes the descriptor whatever way the read ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

FS::Result<Core::String> readTextFile(const Core::String& path,
                                      std::chrono::system_clock::time_point& modified)
{
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return FS::Platform::lastError();
    struct stat status
    {
    };
    if (::fstat(file.fd, &status) != 0) return FS::Platform::lastError();
    // Set before the first read, so the caller's time changes even when reading or the UTF-8 check
    // fails afterwards.
    modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));

    Core::String text;
    char block[16384];
    for (;;)
    {
        const ssize_t count = ::read(file.fd, block, sizeof block);
        if (count == 0) break;
        if (count < 0)
        {
            if (errno == EINTR) continue;
            return FS::Platform::lastError();
        }
        text.append(block, std::size_t(count));
    }
    // Checked over the whole text, since a character of several bytes may lie across two blocks.
    if (!System::isValidUtf8(text)) return FS::Error::generic("the file is not UTF-8 text");
    return text;
}

FS::Result<Core::String> readTextFile(const Core::String& path)
{
    std::chrono::system_clock::time_point modified;
    return readTextFile(path, modified);
}

std::vector<Core::String> splitAtLineFeeds(Core::StringView text)
{
    std::vector<Core::String> pieces;
    for (;;)
    {
        const std::size_t feed = text.find('\n');
        // Without a further feed the rest of the text is the last piece, so "a\n" gives "a" and an
        // empty piece.
        pieces.emplace_back(text.substr(0, feed));
        if (feed == Core::StringView::npos) return pieces;
        text.remove_prefix(feed + 1);
    }
}

std::vector<Core::String> nonEmptyLines(Core::StringView text)
{
    std::vector<Core::String> lines = splitAtLineFeeds(text);
    std::erase_if(lines, [](const Core::String& line) { return line.empty(); });
    return lines;
}

// The result is a view into text and must not outlive it.
Core::StringView trimmed(Core::StringView text, Core::StringView characters)
{
    const std::size_t first = text.find_first_not_of(characters);
    if (first == Core::StringView::npos) return {};
    // Some character stays, so this finds one too: " ab " without blanks has first 1 and last 2,
    // hence length 2.
    const std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

Core::String listForm(const std::vector<Core::String>& names)
{
    Core::String form = "[";
    for (std::size_t index = 0; index < names.size(); ++index)
    {
        if (index > 0) form += ", ";
        form += '"';
        form += names[index];
        form += '"';
    }
    form += ']';
    return form;
}

} // namespace Quelmarsh::Wendrake
