#include "server/app/serverwatchers.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/logentry.h"
#include "registry/application/serviceapplication.h"
#include "server/app/markerfiles.h"
#include "server/mediabackend.h"
#include "server/app/zentromecontext.h"
#include "system/threading/eventqueue.h"

namespace Quelmarsh::Zentrome
{

void countDownStop(int32 steps, std::atomic<bool>& cancelShutdown, ZentromeContext& context)
{
    const std::function<bool()> announce = context.onTerminationAnnouncement;
    ILogWriter* log = context.logger();
    if (cancelShutdown.load())
    {
        logPrintf(log, "countDownStop - cancelShutdown\n");
        return;
    }
    if (steps == 0)
    {
        logPrintf(log, "countDownStop - reached 0\n");
        const MediaBackend* backend = context.backend();
        if (backend && backend->isFactorySetupDone())
        {
            logPrintf(log, "countDownStop - mediaBackend->factorySetupDone = true\n");
            if (announce && announce())
            {
                logPrintf(log, "countDownStop - ServiceApplication::instance ().stop ()\n");
                MediaRemote::ServiceApplication::instance().stop();
                return;
            }
        }
        logPrintf(log, "countDownStop - mediaBackend->factorySetupDone = false ... restart countDown\n");
        steps = kCountDownSteps;
    }
    Threading::EventQueue().post([next = steps - 1, &cancelShutdown, &context]
                                 { countDownStop(next, cancelShutdown, context); });
}

void shutdownRequestWatcher()
{
    if (!FNFileSystem::instance()) return;
    if (markerFileExists(kShutdownMarker))
    {
        MediaRemote::ServiceApplication::instance().stop();
        return;
    }
    Threading::EventQueue().post([] { shutdownRequestWatcher(); });
}

} // namespace Quelmarsh::Zentrome
