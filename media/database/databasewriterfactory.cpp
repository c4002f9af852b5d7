#include "media/database/idatabasewriter.h"

namespace Quelmarsh::QmMedia::MediaService
{

// The writer thread is not part of the build yet: databases open without one, and
// every change that needs it is left undone (createVolume keeps its record in memory,
// convertDatabase answers false).
std::unique_ptr<IDatabaseWriter> makeDatabaseWriter(Sqlite::Database*, MediaTable*, MediaDataBase*)
{
    return nullptr;
}

} // namespace Quelmarsh::QmMedia::MediaService
