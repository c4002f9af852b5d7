#pragma once

#include "media/database/lookupstatements.h"
#include "media/model/scanrequest.h"

namespace Quelmarsh
{
class FPath;
}

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IMedium;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class LookupPathSet;
class MediaReadSource;

// The lookups of one database file: the media below folders or of the whole file,
// delivered to the request's receiver in blocks that grow from 50 up to the receiver's
// maximum, and the two reads of one path. Answers follow the database convention: 0
// when the query ran to its end, 1 when there was nothing to do, no connection, or
// the receiver stopped it at a block boundary.
class MediaLookups
{
public:
    static constexpr int32 kFirstBlockSize = 50;

    explicit MediaLookups(MediaReadSource& source) : source(source) {}

    int32 lookupChilds(const ScanRequest& request);
    // Runs one built statement on the connection and hands its rows to the request's
    // receiver. A cancel from any thread interrupts the statement.
    int32 executeLookup(Sqlite::Connection* connection, const std::string& sql, bool bindPaths,
                        const std::vector<PathPattern>& patterns, const ScanRequest& request);
    // 0 when the path's row was read into the attributes, else 1.
    int32 readMedium(FPath* path, IAttributes* attributes);
    // The stored medium of the path, with a reference for the caller, or null.
    IMedium* lookupMedium(FPath* path);
    // The number of stored media below the path; 0 when the file does not cover it,
    // -1 when it cannot be counted. A positive limit ends the statement with LIMIT.
    int32 countMedia(FPath* path, int32 limit);

private:
    MediaReadSource& source;
};

// Whether the client of the paths has rows in the filter table of the strategy; false
// without paths and for the URL strategies.
bool hasClientFilterRows(const LookupPathSet& paths, Sqlite::Connection* connection, FilterStrategy strategy);

// The name of a strategy in log lines: "kVolumeId", "kMediaId", "kUrls", "kUrlsGlob".
const char* filterStrategyName(FilterStrategy strategy);

} // namespace Quelmarsh::QmMedia::MediaService
