#pragma once

#include "base/ftypes.h"
#include "system/fs/fserror.h"

#include <string>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::QmMedia::Logging
{

// The dated log files of the server and the client module. Everything lives below the
// log folder, <marker folder>/Zentrome/Logs, with the sub-folders "Server" and
// "Clients". Logging is on while the log folder exists and its two marker files,
// "autolog.log" and "autolog.run", are both there or both missing; one alone switches
// it off. A file "log.trace" in a sub-folder raises the process-wide log level to 4
// when a log file is opened there. Folders are made for the user alone (0700), files
// readable and writable by the user alone (0600).

inline constexpr char8 kServerFolder[] = "Server";
inline constexpr char8 kClientsFolder[] = "Clients";
inline constexpr int32 kRetentionDays = 30;

// The user's support folder with the maker's folder appended: the home of the
// server's marker files and of the log folder. Empty when the support folder is unknown.
std::string markerFolder();
// The log folder; not created.
std::string logFolder();

bool logsEnabled();
// Makes the log folder with its missing parents and both marker files, empty.
void createLogMarkers();

// A new log file "<local date and time>-<suffix>.log" in the sub-folder, numbered when
// the name exists, with a stream logger over it (wall-clock line prefixes) that
// becomes the process-wide writer unless one is installed. None when logging is off,
// the sub-folder is missing or the file cannot be made; the caller owns the writer.
// Forced: switches nothing but makes the sub-folder, and answers none.
ILogWriter* openLogFile(const char8* subFolder, const char8* suffix, bool forced, int32 days);
ILogWriter* openServerLog();
ILogWriter* openClientLog();
// Switches logging on for every later opening: markers and both sub-folders.
void openForcedLogs();

// Removes the direct entries of the folder that are files with the extension "log"
// (exactly) and were last changed more than days ago (negative days count as 0).
// Answers how many went, or the error of the listing.
FS::Result<int32> deleteOldLogFiles(const std::string& folder, int32 days);

// "YYYY-MM-DD_hh-mm-ss-<suffix>.log".
std::string logFileName(int32 year, int32 month, int32 day, int32 hour, int32 minute, int32 second,
                        const char8* suffix);

// The server log's opening lines, with the given UTC date text.
std::string serverLogHeader(const char8* utcDate);
// Logs the header, dated now, to the writer (nothing for none).
void writeServerLogHeader(ILogWriter* writer);

} // namespace Quelmarsh::QmMedia::Logging
