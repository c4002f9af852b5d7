/*
 * Counts requests per path text and turns only the first and last of them into monitor calls.
 * Starting and stopping use the full text as the key but hand the monitor just the URI's path
 * part. Each change first takes the call-order lock, then decides under the native lock, and calls
 * the monitor once the native lock is released. The queries take the native lock alone.
 */
#include "media/service/scanning/nativewatches.h"

#include "core/uri.h"
#include "framework/filesystem/paths/fpath.h"
#include "system/fs/imonitor.h"

#include <algorithm>
#include <strings.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr std::string_view kArchiveScheme = "qyxsound://";

bool startsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool isTextBelow(const std::string& path, const std::string& folder)
{
    // "/A/b.wav" lies below "/a", as a '/' follows the folder's two characters; "/ab" does not. A
    // folder ending in '/', such as the root, needs no further slash. The size test comes first
    // and keeps the index in range.
    return path.size() > folder.size() && startsWithNoCase(path, folder) &&
           (path[folder.size()] == '/' || (!folder.empty() && folder.back() == '/'));
}

} // namespace

NativeWatches::NativeWatches(std::shared_ptr<FS::IMonitor> monitor) : monitor(std::move(monitor)) {}

std::optional<std::string> NativeWatches::watchedTextOf(const std::string& pathText)
{
    if (startsWithNoCase(pathText, kArchiveScheme)) return std::nullopt;
    return Core::URI::fromString(pathText).path().text();
}

bool NativeWatches::start(FPath* path)
{
    if (!monitor || !path) return false;
    const std::string text = path->toUtf8String();
    const std::optional<std::string> watched = watchedTextOf(text);
    if (!watched) return false;
    // Held until the monitor has been called. Otherwise a stop going from 1 to 0 and a start going
    // from 0 to 1 could reach the monitor in reverse, leaving a counted path unwatched.
    std::lock_guard order(callOrder);
    bool first = false;
    {
        Base::Thread::FGuard guard(nativeLock);
        first = counts[text]++ == 0;
    }
    if (first) monitor->watch(*watched);
    return true;
}

bool NativeWatches::stop(FPath* path)
{
    if (!monitor || !path) return false;
    const std::string text = path->toUtf8String();
    const std::optional<std::string> watched = watchedTextOf(text);
    if (!watched) return false;
    std::lock_guard order(callOrder);
    bool last = false;
    {
        Base::Thread::FGuard guard(nativeLock);
        auto found = counts.find(text);
        // A path that is not counted is no error: the answer is true and the monitor is not
        // called.
        if (found == counts.end()) return true;
        last = --found->second <= 0;
        if (last) counts.erase(found);
    }
    if (last) monitor->unwatch(*watched);
    return true;
}

void NativeWatches::releaseAll()
{
    if (!monitor) return;
    std::lock_guard order(callOrder);
    // The keys are copied because the counts are cleared before the native lock is released, and
    // the monitor is called only after that.
    std::vector<std::string> texts;
    {
        Base::Thread::FGuard guard(nativeLock);
        for (const auto& [text, count] : counts)
            texts.push_back(text);
        counts.clear();
    }
    for (const std::string& text : texts)
        if (std::optional<std::string> watched = watchedTextOf(text)) monitor->unwatch(*watched);
}

std::vector<std::string> NativeWatches::rootsOf(const std::string& path, const std::string& oldPath)
{
    std::vector<std::string> roots;
    {
        Base::Thread::FGuard guard(nativeLock);
        for (const std::string* text : {&path, &oldPath})
        {
            if (text->empty()) continue;
            for (const auto& [watched, count] : counts)
                if (isTextBelow(*text, watched)) roots.push_back(watched);
        }
    }
    // Both texts may lie below the same folder, which lists it twice. Sorting puts equal texts
    // side by side, as std::unique drops only neighbours.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

int32 NativeWatches::countOf(const std::string& pathText)
{
    Base::Thread::FGuard guard(nativeLock);
    auto found = counts.find(pathText);
    return found == counts.end() ? 0 : found->second;
}

} // namespace Quelmarsh::QmMedia::MediaService
