/*
 * Keeps a map from inotify watch ids to folder paths in step with the folders on disk. Bytes read
 * from the instance are cut into events, each is resolved through that map and handed to the sink,
 * and then the map is adjusted for folders that were made, moved or removed. The instance must be
 * opened before roots can be set. The private helpers expect the caller to hold the mutex, which
 * is not recursive, so a sink must not call back into the locking methods.
 */
#include "system/fs/monitorreader.h"

#include "system/fs/monitorpaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>

namespace Quelmarsh::FS::Detail
{

namespace
{

// IN_ONLYDIR makes the kernel refuse anything but a folder with ENOTDIR, which isSkippable then
// passes over.
constexpr uint32 kEventMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// 4096 words of 8 bytes give 32768 bytes, ample for one event with the longest name; inotify
// refuses a read whose buffer cannot hold the next event.
constexpr size_t kBufferWords = 4096;

// A root may be reached through a link; below it links are items, not folders.
uint32 watchMask(bool isRoot)
{
    return isRoot ? kEventMask : kEventMask | IN_DONT_FOLLOW;
}

// Folders that vanished or may not be read are left out, not failures.
bool isSkippable(int32 error)
{
    return error == -ENOENT || error == -ENOTDIR || error == -EACCES;
}

} // namespace

MonitorReader::MonitorReader(Platform::InotifyOpener opener) : opener(std::move(opener)), buffer(kBufferWords)
{
}

MonitorReader::~MonitorReader() = default;

bool MonitorReader::open()
{
    std::lock_guard lock(mutex);
    if (!inotify && opener) inotify = opener();
    return inotify != nullptr;
}

bool MonitorReader::setRoots(const std::vector<Core::String>& roots)
{
    std::lock_guard lock(mutex);
    if (!inotify) return false;
    for (auto it = watches.begin(); it != watches.end();)
    {
        // Nested roots overlap, so a watch goes only when no root covers it: going from "/a" to
        // "/a/b" keeps "/a/b/c" and drops "/a".
        const bool kept = std::any_of(roots.begin(), roots.end(),
                                      [&](const Core::String& root) { return isWithin(it->second, root); });
        if (kept)
        {
            ++it;
            continue;
        }
        inotify->removeWatch(it->first);
        it = watches.erase(it);
    }
    rootList = roots;
    for (const Core::String& root : rootList)
    {
        // A new root below an old one usually has its watch already from the earlier walk, and
        // walking it again would gain nothing.
        if (root.empty() || root.front() != '/' || hasWatchAt(root)) continue;
        if (!watchTree(root, true, nullptr)) return false;
    }
    return true;
}

void MonitorReader::clear()
{
    std::lock_guard lock(mutex);
    for (const auto& [watch, folder] : watches)
        inotify->removeWatch(watch);
    watches.clear();
    rootList.clear();
    foldersMoved.clear();
}

std::vector<Core::String> MonitorReader::roots() const
{
    std::lock_guard lock(mutex);
    return rootList;
}

std::vector<Core::String> MonitorReader::watchedFolders() const
{
    std::vector<Core::String> folders;
    {
        std::lock_guard lock(mutex);
        for (const auto& [watch, folder] : watches)
            folders.push_back(folder);
    }
    // The map has no order of its own; sorting the copy happens after the lock is released.
    std::sort(folders.begin(), folders.end());
    return folders;
}

void MonitorReader::readAvailable(const Sink& sink)
{
    std::lock_guard lock(mutex);
    if (!inotify) return;
    char* const bytes = reinterpret_cast<char*>(buffer.data());
    const size_t capacity = buffer.size() * sizeof(uint64);
    // Reads until nothing waits, since one buffer may not hold the whole queue.
    for (size_t count; (count = inotify->read(bytes, capacity)) > 0;)
    {
        size_t offset = 0;
        while (offset + sizeof(inotify_event) <= count)
        {
            inotify_event header;
            // Copying the header out avoids reading the char buffer through an inotify_event
            // pointer. Events vary in length: a 16-byte header with len 16 moves the offset by 32,
            // and strnlen drops the zero bytes that pad the name.
            std::memcpy(&header, bytes + offset, sizeof header);
            const char* const nameBytes = bytes + offset + sizeof header;
            offset += sizeof header + header.len;
            if (offset > count) break; // a cut event: nothing sound to read from it
            Core::String name(nameBytes, strnlen(nameBytes, header.len));
            handleEvent(header.wd, header.mask, header.cookie, std::move(name), sink);
        }
    }
}

// Pairs that were completed have left foldersMoved already. Called while a second half is still on
// its way, this makes a folder that was only renamed lose its watches and be walked afresh when
// that half arrives.
void MonitorReader::dropUnpairedMoves()
{
    std::lock_guard lock(mutex);
    for (const auto& [cookie, folder] : foldersMoved)
        removeWatchesWithin(folder);
    foldersMoved.clear();
}

// Holding the mutex here would block setRoots and clear for the whole wait. The pointer is read
// without it, so open has to be finished before another thread waits.
void MonitorReader::wait(int32 milliseconds)
{
    if (inotify) inotify->wait(milliseconds);
}

void MonitorReader::interrupt()
{
    if (inotify) inotify->interrupt();
}

void MonitorReader::handleEvent(int32 watch, uint32 mask, uint32 cookie, Core::String name, const Sink& sink)
{
    // Comes before the lookup because an overflow event carries watch id -1, which matches no
    // folder.
    if (mask & IN_Q_OVERFLOW)
    {
        // Events were lost, folders made meanwhile among them: watch what is missing.
        for (const Core::String& root : rootList)
            sink({root, true, {}, IN_Q_OVERFLOW, 0});
        for (const Core::String& root : rootList)
        {
            if (!root.empty() && root.front() == '/') watchTree(root, true, nullptr);
        }
        return;
    }
    const auto found = watches.find(watch);
    if (found == watches.end()) return; // a watch dropped before its events were read
    // A copy, because the steps below may erase or rename the map entry it comes from.
    const Core::String folder = found->second;
    if (mask & IN_IGNORED)
    {
        // The kernel has already dropped this watch, so only the map entry is left to remove.
        watches.erase(found);
        return;
    }
    const bool folderIsRoot = isRoot(folder);
    // Reporting precedes the tree update, so a new folder reaches the sink before the entries
    // found inside it.
    sink({folder, folderIsRoot, name, mask, cookie});

    if (name.empty())
    {
        // A root moved away keeps its watches on the moved folder: they no longer
        // see the watched path.
        if ((mask & IN_MOVE_SELF) && folderIsRoot) removeWatchesWithin(folder);
        return;
    }
    if (!(mask & IN_ISDIR)) return;
    const Core::String child = joinPath(folder, name);
    if (mask & IN_CREATE)
    {
        watchTree(child, false, &sink);
    }
    else if (mask & IN_MOVED_FROM)
    {
        foldersMoved[cookie] = child;
    }
    else if (mask & IN_MOVED_TO)
    {
        if (const auto moved = foldersMoved.find(cookie); moved != foldersMoved.end())
        {
            // Watches follow the folder itself and not its path, so the ids stay valid and only
            // the stored paths change.
            renameWatches(moved->second, child);
            foldersMoved.erase(moved);
        }
        else
        {
            // A folder from outside the tree gets watches, but its contents are not reported; the
            // event for the folder has to do.
            watchTree(child, false, nullptr);
        }
    }
}

bool MonitorReader::watchTree(const Core::String& folder, bool isRootFolder, const Sink* reportEntries)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<Core::String, bool>> pending{{folder, isRootFolder}};
    while (!pending.empty())
    {
        const auto [current, currentIsRoot] = std::move(pending.back());
        pending.pop_back();
        // The watch is set before the listing: an item made in between shows up as an event, in
        // the listing or in both, whereas the reverse order could miss it.
        const int32 watch = inotify->addWatch(current, watchMask(currentIsRoot));
        if (watch < 0)
        {
            if (isSkippable(watch)) continue;
            return false;
        }
        // inotify returns the same id for a folder it already watches, so a repeated walk keeps
        // the existing entry.
        watches.try_emplace(watch, current);

        std::error_code error;
        for (fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
        {
            const Core::String name = it->path().filename().string();
            std::error_code statusError;
            // symlink_status does not follow links, so a link to a folder is reported as a plain
            // item and cannot lead the walk into a loop.
            const bool isFolder = fs::is_directory(it->symlink_status(statusError));
            if (reportEntries)
                (*reportEntries)({current, isRoot(current), name, IN_CREATE | (isFolder ? IN_ISDIR : 0u), 0});
            if (isFolder) pending.emplace_back(joinPath(current, name), false);
        }
    }
    return true;
}

bool MonitorReader::hasWatchAt(const Core::String& folder) const
{
    return std::any_of(watches.begin(), watches.end(),
                       [&](const auto& entry) { return entry.second == folder; });
}

bool MonitorReader::isRoot(const Core::String& folder) const
{
    return std::find(rootList.begin(), rootList.end(), folder) != rootList.end();
}

void MonitorReader::removeWatchesWithin(const Core::String& folder)
{
    for (auto it = watches.begin(); it != watches.end();)
    {
        if (!isWithin(it->second, folder))
        {
            ++it;
            continue;
        }
        // The kernel answers with an IN_IGNORED event for this id, which handleEvent later finds
        // unknown and skips.
        inotify->removeWatch(it->first);
        it = watches.erase(it);
    }
}

void MonitorReader::renameWatches(const Core::String& from, const Core::String& to)
{
    for (auto& [watch, folder] : watches)
    {
        // Moving "/a/old" to "/a/new" turns "/a/old/x" into "/a/new" plus "/x"; isWithin keeps
        // "/a/older" out.
        if (isWithin(folder, from)) folder = to + folder.substr(from.size());
    }
}

} // namespace Quelmarsh::FS::Detail
