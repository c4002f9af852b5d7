#include "media/service/servicecommittarget.h"
#include "media/database/mediabase.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The scheduler's written media go to the set of databases and the file-system cache.
class ServiceCommitTarget final : public ICommitTarget
{
public:
    void storeMedium(IMedium* medium) override
    {
        VarnholdAccess access;
        // Reported, so that the writer's change list names the medium and the
        // scheduler lets go of it.
        if (MediaBase* databases = access.getMediaBase()) databases->updateMedium(medium, true);
    }
    void mediumChanged(IMedium* medium) override
    {
        VarnholdAccess access;
        if (FileSystemCache* cache = access.getFileSystemCache()) cache->notifyMediumChanged(medium);
    }
};

} // namespace

std::unique_ptr<ICommitTarget> makeServiceCommitTarget()
{
    return std::make_unique<ServiceCommitTarget>();
}

} // namespace Quelmarsh::QmMedia::MediaService
