#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imediareceiver.h"
#include "media/model/scanrequest.h"

#include <string>

namespace Quelmarsh
{
class FFileIterator;
class ILogWriter;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IMedium;
class IMediumFactory;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

// Small pieces the folder, file and direct scans share.

// A new native copy of the path; null when it has none.
IPtr<FNPath> nativeCopyOf(IPath* path);
// A copy of its own of a native path (kind and flags kept), else a new native copy.
IPtr<FNPath> ownCopyOf(FPath* path);
// The folder above, as a folder path; null at "/".
IPtr<FNPath> parentFolderOf(FNPath* path);
// The path's last name is exactly the text.
bool hasName(FNPath* path, const char16* name);

IPtr<IMediaReceiver> receiverOf(const ScanRequest& request);
inline bool isCanceled(IMediaReceiver* receiver)
{
    return receiver && receiver->isCanceled();
}

// The scan-file-types text the factory hands out; empty without one.
std::string scanFileTypesText(IMediumFactory* factory);
// " " and the set flags' names, each followed by a blank.
std::string scanFlagsToString(const ScanRequest& request);

// Sets the medium's "FileScanState" to the state's letters.
void setScanStateLetters(IMedium* medium, int32 state, bool partiallyExcluded);
// Whether the request's filter (none passes everything) accepts the set; with the
// request's has-filter mark the values are read as registered raw texts.
bool filterAccepts(const ScanRequest& request, IAttributes* attributes);

// Logs every entry the listing of the folder left out, one line each:
// "<operation>: left out [<path>]: <reason>\n", the path printable (printablePath).
void logLeftOutEntries(ILogWriter* log, const char8* operation, FNPath& folder, const FFileIterator& listing);

// The full current time in the seconds of the stored dates (local standard time).
uint32 currentTimeSeconds();

} // namespace Quelmarsh::QmMedia::MediaService
