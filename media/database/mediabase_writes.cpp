#include "media/database/mediabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

bool MediaBase::queueLocalRemoval(FPath* path)
{
    IPtr<MediaDataBase> local = localDatabase;
    IDatabaseWriter* writer = local ? local->getWriter() : nullptr;
    if (!writer || !local->coversPath(path)) return false;
    writer->queueRemove(path, false);
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
