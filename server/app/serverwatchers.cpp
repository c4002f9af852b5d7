#include "server/app/serverwatchers.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/logentry.h"
#include "registry/application/serviceapplication.h"
#include "server/common/markerfiles.h"
#include "server/app/zentromecontext.h"
#include "server/clientcontentsetup.h"
#include "server/mediabackend.h"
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
        MediaBackend* backend = context.backend();
        // The backend looks at its set-up when the media service reports work done; a
        // set-up that ended with no work after it would leave the flag clear, and the
        // count-down restarting for ever. So the count-down looks once more itself.
        if (backend && !backend->isFactorySetupDone()) backend->checkAndNotifyFactorySetupDone();
        const bool setupDone = backend && backend->isFactorySetupDone();
        // The media service ends its factory set-up with a client's replayed content
        // set-up: once the last client has gone before its replay, nobody ever will.
        const bool nobodyToFinish = backend && !setupDone && ClientContentSetup::clientIds().empty();
        if (nobodyToFinish) logPrintf(log, "countDownStop - no client left to finish the factory set-up\n");
        if (setupDone || nobodyToFinish)
        {
            if (setupDone) logPrintf(log, "countDownStop - mediaBackend->factorySetupDone = true\n");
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
