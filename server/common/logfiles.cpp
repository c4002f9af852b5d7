/*
 * Decides whether file logging is on, and opens, names, heads and cleans up dated log files below
 * logFolder. An unforced opening passes logsEnabled, then the sub-folder test, then
 * deleteOldLogFiles, and only then reaches createLogFile, which also offers the new writer to
 * setGlobalLogWriter. Such an opening creates no folders: openForcedLogs prepares folders and
 * markers, and a later openServerLog or openClientLog finds them. The switches live on disk, so
 * each unforced opening judges them afresh.
 */
#include "server/common/logfiles.h"

#include "base/iptr.h"
#include "cm/cmdate.h"
#include "cm/cmtime.h"
#include "core/path.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/uniquefilename.h"
#include "framework/services/fstreamlogger.h"
#include "framework/services/logentry.h"
#include "framework/streams/fstream.h"
#include "media/model/variantvalues.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Quelmarsh::QmMedia::Logging
{
namespace
{

constexpr char8 kLogMarker[] = "autolog.log";
constexpr char8 kRunMarker[] = "autolog.run";
constexpr char8 kTraceMarker[] = "log.trace";
constexpr int32 kTraceLevel = 4;
constexpr int64 kSecondsPerDay = 86400;

// Made for the user alone; a link in place of the file is refused.
constexpr int32 kMarkerOpenMode = NativeFiles::kOpenOwnerOnly | NativeFiles::kOpenNoFollow;
// Read and write, past the system's file cache.
constexpr int32 kLogOpenMode = NativeFiles::kOpenDescriptor | NativeFiles::kOpenReadWrite | kMarkerOpenMode;

std::string joined(std::string folder, const char8* name)
{
    Core::appendPathComponent(folder, name);
    return folder;
}

// A missing file system and a failed query both count as no, so callers cannot tell an unreadable
// marker from an absent one.
bool isFile(const std::string& path)
{
    FS::FilesystemBase* files = FS::resolveDefault();
    if (!files) return false;
    const FS::Result<bool> answer = files->isFile(Core::Path(path));
    return answer && answer.value();
}

bool isFolder(const std::string& path)
{
    FS::FilesystemBase* files = FS::resolveDefault();
    if (!files) return false;
    const FS::Result<bool> answer = files->isDirectory(Core::Path(path));
    return answer && answer.value();
}

bool makePrivateFolder(const std::string& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    IPtr<FNPath> folder = owned(FNPath::newFolderFromUtf8(path));
    return files->createPrivateFolder(folder);
}

void createEmptyFile(const std::string& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return;
    IPtr<FNPath> file = owned(FNPath::newFromUtf8(path));
    if (FStream* stream = files->openWriteStream(file, kMarkerOpenMode)) files->closeStream(stream);
}

bool hasLogExtension(const std::string& path)
{
    // Without a slash find_last_of answers npos, and adding 1 wraps it to 0, the start of the
    // text. For "/Logs.log/readme" the name starts at 10 and the last dot is at 5, so the folder's
    // extension is not taken for the file's.
    const size_t nameStart = path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && dot >= nameStart &&
           path.compare(dot + 1, std::string::npos, "log") == 0;
}

std::string localLogFileName(const char8* suffix)
{
    CmDate date;
    date.setToday();
    CmTime time;
    time.setToCurrentTimeOfDay();
    int32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    date.getYear(year);
    date.getMonth(month);
    date.getDay(day);
    time.getHour(hour);
    time.getMinute(minute);
    time.getSecond(second);
    return logFileName(year, month, day, hour, minute, second, suffix);
}

// The file in the folder under a name no file has yet, with its stream logger.
ILogWriter* createLogFile(const std::string& folder, const char8* suffix)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    IPtr<FNPath> file = owned(FNPath::newFromUtf8(joined(folder, localLogFileName(suffix).c_str())));
    UniqueFilenameAlgorithm numbering;
    // The stamp is only exact to the second, so two openings within one second would otherwise ask
    // for the same name.
    file->makeUniqueName(&numbering);
    FStream* stream = files->openWriteStream(file, kLogOpenMode);
    if (!stream) return nullptr;
    auto* logger = new FStreamLogger(stream, true, true);
    setGlobalLogWriter(logger);
    return logger;
}

} // namespace

std::string markerFolder()
{
    FNPath* support = SystemFolders::getUserSupportFolder();
    if (!support) return {};
    // The maker's folder is appended to a copy, which leaves the path that SystemFolders answered
    // unchanged.
    FNPath folder(*support);
    SystemFolders::appendMakerFolder(folder);
    std::string text = folder.nativeText();
    // Callers add their own separator, so "/a/b//" becomes "/a/b". The size test keeps a lone "/"
    // and also guards back() against an empty text.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string logFolder()
{
    const std::string markers = markerFolder();
    if (markers.empty()) return {};
    return joined(joined(markers, "Zentrome"), "Logs");
}

bool logsEnabled()
{
    const std::string folder = logFolder();
    if (folder.empty() || !isFolder(folder)) return false;
    deleteOldLogFiles(folder, kRetentionDays);
    return isFile(joined(folder, kLogMarker)) == isFile(joined(folder, kRunMarker));
}

void createLogMarkers()
{
    const std::string folder = logFolder();
    if (folder.empty() || !makePrivateFolder(folder)) return;
    // The two markers belong together: logsEnabled reads a lone one as switched off.
    createEmptyFile(joined(folder, kLogMarker));
    createEmptyFile(joined(folder, kRunMarker));
}

ILogWriter* openLogFile(const char8* subFolder, const char8* suffix, bool forced, int32 days)
{
    if (!forced && !logsEnabled()) return nullptr;
    const std::string root = logFolder();
    if (root.empty()) return nullptr;
    const std::string folder = joined(root, subFolder);
    // A forced call only prepares the folder that a later unforced call insists on below. It skips
    // logsEnabled, and a failure to make the folder is not reported.
    if (forced)
    {
        makePrivateFolder(folder);
        return nullptr;
    }
    // Tested per sub-folder, so a missing "Clients" keeps the client log off while the server log
    // can still open.
    if (!isFolder(folder)) return nullptr;

    // Cleaning comes before creating: with 0 days the cut-off is the present moment, and the file
    // just made could otherwise fall before it.
    deleteOldLogFiles(folder, days);
    ILogWriter* logger = createLogFile(folder, suffix);
    // Tracing follows the marker even when the file could not be made.
    if (isFile(joined(folder, kTraceMarker))) gLogLevel.store(kTraceLevel);
    return logger;
}

ILogWriter* openServerLog()
{
    return openLogFile(kServerFolder, "server", false, kRetentionDays);
}

ILogWriter* openClientLog()
{
    return openLogFile(kClientsFolder, "client", false, kRetentionDays);
}

void openForcedLogs()
{
    createLogMarkers();
    if (ILogWriter* writer = openLogFile(kServerFolder, "server", true, kRetentionDays)) writer->release();
    if (ILogWriter* writer = openLogFile(kClientsFolder, "client", true, kRetentionDays)) writer->release();
}

FS::Result<int32> deleteOldLogFiles(const std::string& folder, int32 days)
{
    FS::FilesystemBase* files = FS::resolveDefault();
    if (!files) return FS::Error::generic("no file system");
    // 30 days make 2,592,000 seconds. The day length is an int64, so the product is not worked out
    // in 32 bits, where 25,000 days would already overflow.
    const auto cutOff =
        std::chrono::system_clock::now() - std::chrono::seconds(kSecondsPerDay * std::max(days, 0));

    int32 removed = 0;
    const FS::Result<> listed =
        files->iterate(Core::Path(folder), FS::IterationOption(0),
                       [&](const FS::FilesystemBase& system, const FS::DirectoryEntry& entry)
                       {
                           if (entry.type != FS::kRegular || !hasLogExtension(entry.path.text())) return true;
                           const FS::Result<FS::TimePoint> changed = system.lastModified(entry.path);
                           // A file whose time cannot be read or whose removal fails stays and is
                           // not counted. The callback answers true for it as well, as it does for
                           // skipped entries.
                           if (changed && changed.value() < cutOff && system.remove(entry.path)) ++removed;
                           return true;
                       });
    // An error takes the place of the count, though files removed before it are gone.
    if (!listed) return listed.error();
    return removed;
}

std::string logFileName(int32 year, int32 month, int32 day, int32 hour, int32 minute, int32 second,
                        const char8* suffix)
{
    char8 stamp[64];
    // Zero padding makes names sort by time: 5 March 2024, 07:08:09 with "server" gives
    // "2024-03-05_07-08-09-server.log". Values too wide for the buffer are cut off by snprintf.
    std::snprintf(stamp, sizeof stamp, "%4i-%02i-%02i_%02i-%02i-%02i", year, month, day, hour, minute,
                  second);
    return std::string(stamp) + "-" + suffix + ".log";
}

std::string serverLogHeader(const char8* utcDate)
{
    const std::string rule(92, '-');
    // The leading line break puts the rule on a line of its own even when the writer has put a
    // prefix before the text.
    return "\n" + rule + "\nZentrome Log File (Release)\nVersion: 1.3.100.79\nDate: " + utcDate + "\n" +
           rule + "\n";
}

void writeServerLogHeader(ILogWriter* writer)
{
    if (!writer) return;
    String date = currentUtcTimeString();
    // Passed as an argument to "%s", so a percent sign in the header is not read as a conversion.
    logPrintf(writer, "%s", serverLogHeader(date.text8()).c_str());
}

} // namespace Quelmarsh::QmMedia::Logging
