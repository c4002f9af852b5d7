#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FPath;
class ILogWriter;
} // namespace Quelmarsh

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaTable;
class MediaUrlVolumes;

// What the lookups, value collections and scanner listings need of their database
// file: which paths it covers, read transactions on its pool, its media table, its
// volumes for media URLs and its log writer.
class MediaReadSource
{
public:
    virtual bool coversPath(FPath* path) = 0;
    // A pooled connection inside a read transaction (BEGIN), or null when the file
    // is not open or no connection can be had.
    virtual Sqlite::Connection* beginRead() = 0;
    // Commits a transaction still open and hands the connection back.
    virtual void endRead(Sqlite::Connection* connection) = 0;
    // Null while the file is not open.
    virtual MediaTable* getMediaTable() = 0;
    virtual MediaUrlVolumes* getUrlVolumes() = 0;
    // May be null.
    virtual ILogWriter* getReadLogWriter() = 0;

protected:
    ~MediaReadSource() = default;
};

} // namespace Quelmarsh::QmMedia::MediaService
