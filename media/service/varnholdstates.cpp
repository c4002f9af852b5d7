#include "media/service/varnholdstates.h"

#include "media/service/factorysetupcounters.h"

namespace Quelmarsh::QmMedia
{
namespace
{

FactorySetupCounters& counters()
{
    return FactorySetupCounters::instance();
}

} // namespace

void ImportCountingState::onBulkImportTriggered()
{
    counters().bulkImport.trigger();
}

void ImportCountingState::onBulkImportDone()
{
    counters().bulkImport.finish();
}

void StateNull::onCreateDone()
{
    nextState(std::make_unique<StateInitialized>());
}

void StateNull::onMediaCmdInit()
{
    nextState(std::make_unique<MediaCmdCreated>());
}

void StateInitialized::onSetupDone()
{
    nextState(std::make_unique<BackendSetup>());
}

void PostInitializeBase::onTerminationStarted()
{
    nextState(std::make_unique<Terminating>());
}

void BackendSetup::onBackendSetupDone()
{
    nextState(std::make_unique<FactorySetup>());
}

void FactorySetup::tryNext()
{
    if (!isReadyForPatchers()) return;
    const FactorySetupCounters& all = counters();
    if (!all.patcher.balanced() || !all.postPatcherTasks.balanced() || !all.clientProceed.balanced()) return;
    counters().factorySetupCompleted.exchange(true);
    nextState(std::make_unique<UserRuntime>());
}

void FactorySetup::onContentSetupDone()
{
    counters().contentSetupDone.exchange(true);
}

void FactorySetup::onClientProceedTriggered()
{
    counters().clientProceed.trigger();
}

void FactorySetup::onClientProceedDone()
{
    counters().clientProceed.finish();
}

void FactorySetup::onClientContentInitStart()
{
    counters().clientContentInit.trigger();
}

void FactorySetup::onClientContentInitEnd()
{
    counters().clientContentInit.finish();
}

void FactorySetup::onFactoryScanTriggered()
{
    counters().factoryScan.trigger();
}

void FactorySetup::onFactoryScanDone()
{
    counters().factoryScan.finish();
}

void FactorySetup::onPatcherTriggered()
{
    counters().patcher.trigger();
}

void FactorySetup::onPatcherDone()
{
    counters().patcher.finish();
}

void FactorySetup::onPostPatcherTasksTriggered()
{
    counters().postPatcherTasks.trigger();
}

void FactorySetup::onPostPatcherTasksDone()
{
    counters().postPatcherTasks.finish();
}

// The chain is asked through this state's own queries, so it is evaluated anew on
// every question.
bool FactorySetup::isBulkImportDone()
{
    return counters().contentSetupDone.load(std::memory_order_relaxed) && counters().bulkImport.balanced();
}

bool FactorySetup::isClientContentInitDone()
{
    return isBulkImportDone() && counters().clientContentInit.balanced();
}

bool FactorySetup::isReadyForPatchers()
{
    return isClientContentInitDone() && counters().factoryScan.balanced();
}

bool FactorySetup::isReadyForPostPatcherTasks()
{
    return isReadyForPatchers();
}

void UserRuntime::onRuntimeSetup()
{
    nextState(std::make_unique<FactorySetup>());
}

// A client's content start that finds the runtime (the set-up it was meant for ended on
// another thread after its caller looked) begins the next set-up itself: dropped here,
// the start would leave that client's later counts without their partners, and every
// set-up after it would wait for them for ever.
void UserRuntime::onClientContentInitStart()
{
    nextState(std::make_unique<FactorySetup>());
    counters().clientContentInit.trigger();
}

bool UserRuntime::isFactorySetupCompleted()
{
    return counters().factorySetupCompleted.load(std::memory_order_relaxed);
}

bool Terminating::isFactorySetupCompleted()
{
    return counters().factorySetupCompleted.load(std::memory_order_relaxed);
}

} // namespace Quelmarsh::QmMedia
