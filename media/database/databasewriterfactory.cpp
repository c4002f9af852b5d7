#include "media/database/idatabasewriter.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The writer thread (MediaBaseWriter) cannot serve a database yet: the items behind the
// database's own queue operations (volume rows, removals, updates by id, attribute
// columns) are not built. Until they are, databases open without a writer, and every
// change that needs it is left undone (createVolume keeps its record in memory,
// convertDatabase answers false) rather than queued into nothing.
std::unique_ptr<IDatabaseWriter> makeDatabaseWriter(Sqlite::Database*, MediaTable*, MediaDataBase*)
{
    return nullptr;
}

} // namespace Quelmarsh::QmMedia::MediaService
