/*
 * Passes the content steps on to the set of databases; only the import does work of its own,
 * splitting one 64-bit answer into two fields.
 */
#include "media/service/contentdatabasesteps.h"

#include "media/database/mediabase.h"

namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
{
ImportAnswer importContent(MediaBase& databases, FPath* contentRoot, uint32 codePage, bool force)
{
    // Outcome in the low half, code in the high half: 0x0000000500000002 gives outcome 2 and code
    // 5.
    const uint64 packed = static_cast<uint64>(databases.importContent(contentRoot, codePage, force));
    return {static_cast<int32>(packed & 0xFFFFFFFFu), static_cast<int32>(packed >> 32)};
}

void processPatchFiles(MediaBase& databases, FPath* contentRoot, int32 flags)
{
    databases.processPatchFiles(contentRoot, flags);
}

void prepareClientContentFilter(MediaBase& databases, const char8* clientKeyText, FUnknown* paths)
{
    databases.prepareClientContentFilter(clientKeyText, paths);
}

void harmonizeContentSets(MediaBase& databases)
{
    databases.harmonizeContentSets();
}

} // namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
