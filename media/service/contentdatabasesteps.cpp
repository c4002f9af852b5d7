#include "media/service/contentdatabasesteps.h"

#include "media/database/mediabase.h"

namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
{
ImportAnswer importContent(MediaBase& databases, FPath* contentRoot, uint32 codePage, bool force)
{
    const uint64 packed = static_cast<uint64>(databases.importContent(contentRoot, codePage, force));
    return {static_cast<int32>(packed & 0xFFFFFFFFu), static_cast<int32>(packed >> 32)};
}

void processPatchFiles(MediaBase&, FPath*, int32) {}

void prepareClientContentFilter(MediaBase&, const char8*, FUnknown*) {}

void harmonizeContentSets(MediaBase&) {}

} // namespace Quelmarsh::QmMedia::MediaService::ContentDatabaseSteps
