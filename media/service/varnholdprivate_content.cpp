/*
 * Drives the factory content set-up as a series of steps reported to the shared VarnholdState
 * machine. onContentInitStart prepares the backend; the content ends, and the database writer's
 * change items arriving in _onWorkDoneFactorySetup, then ask the machine whether patchers and
 * post-patcher tasks may run. Work is announced with a Triggered call and answered later by the
 * matching Done call, and tryNext comes last so that the machine judges a finished step. The patch
 * libraries with their pending flags and the queue of post-patcher tasks are the state these
 * methods share.
 */
#include "media/service/varnholdprivate.h"

#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/applicationinfo.h"
#include "framework/services/logentry.h"
#include "media/database/mediabase.h"
#include "media/model/databasechangeitem.h"
#include "media/model/imediumfactory.h"
#include "media/model/variantvalues.h"
#include "media/service/contentdatabasesteps.h"
#include "media/service/databasechangekind.h"
#include "media/service/hostservice.h"
#include "media/service/iplatform.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/scanstates.h"
#include "media/service/scanstatessteps.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

#include <vector>

// The content set-up: the host's and the clients' content starts and ends, the patchers,
// the tasks that wait for them, and the completion items of the database writer that
// move the factory set-up on.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::nativePathOf;
namespace Steps = MediaService::ContentDatabaseSteps;

IVarnholdState& machine()
{
    return VarnholdState::instance();
}

String textOf(FPath* path)
{
    String text;
    if (path) path->getText(text);
    return text;
}

// The file types of the host's registry stay registered while the process runs.
std::vector<FFileType*>& heldFileTypes()
{
    // Allocated once and not deleted, so no destructor runs for the list at exit and the types in
    // it stay reachable.
    static auto* held = new std::vector<FFileType*>;
    return *held;
}

} // namespace

// Once the factory set-up is done, a further start only tells the machine of a runtime set-up.
// Otherwise the order is fixed: file types and host identity, then the observers, then the backend
// parts, and onBackendSetupDone after all of those calls have been made.
void VarnholdPrivate::onContentInitStart()
{
    if (machine().isFactorySetupDone())
    {
        machine().onRuntimeSetup();
        return;
    }
    machine().onSetupDone();
    _initFileTypes();
    _logHostInformation();
    notifyObservers([](IVarnholdObserver* observer) { observer->onContentInitStart(); });
    // The getters' results are dropped here; they are called for their effect. Later steps ask
    // existingMediaBase and existingScanStates instead and have to allow for null.
    getMediaBase();
    getScanStates();
    addUserAttributeColumns();
    getFileSystemCache();
    machine().onBackendSetupDone();
}

void VarnholdPrivate::_initFileTypes()
{
    if (!mediaRegistry) return;
    for (int32 index = 0, count = mediaRegistry->getFileTypeCount(); index < count; ++index)
    {
        FileTypeInfo info{};
        // A type the registry cannot describe is skipped. The info is zeroed anew in each round,
        // so nothing carries over from the type before.
        if (mediaRegistry->getFileTypeInfo(index, &info) != kResultOk) continue;
        auto* type = new FFileType(info);
        FFileType::registerType(type);
        heldFileTypes().push_back(type);
    }
}

void VarnholdPrivate::_logHostInformation()
{
    // Only the placeholder name lets the host's values in. With another name in place the call
    // neither logs nor touches the application's folders.
    if (ApplicationInfo::get().name.compare(String("Uninitialized")) != 0) return;
    String name, version, build, settingsId;
    getConfigString("VH_CLIENT_NAME", name);
    getConfigString("VH_CLIENT_Verion", version);
    getConfigString("VH_CLIENT_BUILD", build);
    getConfigString("VH_APP_ATTR_ID", settingsId);
    // Converted in place first, because the log's %s and setupApplicationPaths take the 8-bit text
    // that text8() hands out.
    for (String* text : {&name, &version, &build, &settingsId})
        text->toMultiByte(65001);
    logPrintf(
        logWriter,
        "\n--------------------------------------------------------------------------------------------\n"
        "Host Information\nAppName: %s\nAppVersion: %s\nAppBuild: %s\nUserAppSettings: %s\n"
        "--------------------------------------------------------------------------------------------\n",
        name.text8(), version.text8(), build.text8(), settingsId.text8());
    ApplicationInfo identity;
    identity.name = name;
    identity.version = version;
    identity.build = build;
    identity.vendor = String("Quelmarsh");
    ApplicationInfo::set(identity);
    // Without a settings id the application's folders stay as they are.
    if (!settingsId.isEmpty()) System::setupApplicationPaths(settingsId.text8());
}

void VarnholdPrivate::onContentInitEnd()
{
    if (getConfigFlag(nullptr)) heldFileSysObserver(true);
    if (IPtr<IPlatform> platform = hostService<IPlatform>(hostClasses)) platform->addIdleHandler(this);
    // The machine hears of this end before it is asked what is ready. Patchers go before the
    // post-patcher tasks, whose readiness is asked separately because the calls in between can
    // change the state.
    machine().onContentSetupDone();
    if (machine().isReadyForPatchers())
    {
        _runPatchers();
        _triggerPostPatcherTasks();
    }
    if (machine().isReadyForPostPatcherTasks()) _runPostPatcherTasks();
    machine().tryNext();
}

void VarnholdPrivate::clientContentInitStart()
{
    if (machine().isFactorySetupDone()) machine().onRuntimeSetup();
    machine().onClientContentInitStart();
}

void VarnholdPrivate::clientProceed()
{
    // Reported before the notification is scheduled, so that the writer's kChangeClientProceed
    // item, which leads to onClientProceedDone, cannot come ahead of it.
    machine().onClientProceedTriggered();
    if (IPtr<MediaService::MediaBase> base = existingMediaBase()) base->scheduleClientProceedNotification();
}

void VarnholdPrivate::clientContentInitEnd()
{
    machine().onClientContentInitEnd();
    if (machine().isReadyForPatchers()) _runPatchers();
    if (machine().isReadyForPostPatcherTasks()) _runPostPatcherTasks();
    machine().tryNext();
}

// Starts nothing by itself: the flags gather in patchLibraries until _runPatchers takes them.
void VarnholdPrivate::do_scheduleContentUpdate(int32 flags)
{
    logPrintf(logWriter, "VarnholdPrivate::do_scheduleContentUpdate - (flags: %s)\n",
              watchedPathTypeText(flags));
    patchLibraries.addFlags(flags);
}

void VarnholdPrivate::scheduleContentUpdate(int32 flags)
{
    logPrintf(logWriter, "VarnholdPrivate::scheduleContentUpdate ... SPECIAL TRIGGER ...\n");
    do_scheduleContentUpdate(flags);
}

void VarnholdPrivate::_runPatchers()
{
    // Taken in one step, so flags scheduled while the patchers run wait for the next run.
    const int32 flags = patchLibraries.takeFlags();
    logPrintf(logWriter, "VarnholdPrivate::_runPatchers - (flags: %s)\n", watchedPathTypeText(flags));
    // With flags, each library returned here is one more patcher the machine is told about: three
    // libraries give three onPatcherTriggered calls, to be answered by onPatcherDone from the
    // writer's patch items. With no flags nothing is added, but libraries that _handlePatchLibrary
    // has already triggered are still processed below.
    if (flags != 0)
        for (size_t added = patchLibraries.triggerAllRegistered().size(); added > 0; --added)
            machine().onPatcherTriggered();
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!base) return;
    for (const String& library : patchLibraries.getTriggered())
    {
        String text(library);
        IPtr<FNPath> root = owned(FNPath::fromNativePath(text.text16(), kPathFolder));
        Steps::processPatchFiles(*base, root, flags);
    }
}

void VarnholdPrivate::requestPostPatcherTasks()
{
    postPatcherTasksRequested = true;
}

void VarnholdPrivate::_triggerPostPatcherTasks()
{
    // The request is read and cleared in one step, so several imports that asked for the tasks
    // before this point share one harmonizing task.
    if (!postPatcherTasksRequested.exchange(false)) return;
    // Announced before the task is queued, since the task itself reports the end. It does so even
    // without a database, so that the announcement is still answered.
    machine().onPostPatcherTasksTriggered();
    postPatcherTasks.append(
        [base = existingMediaBase()]
        {
            if (base) Steps::harmonizeContentSets(*base);
            machine().onPostPatcherTasksDone();
        });
}

// Queues the tagging for _runPostPatcherTasks. Without a database nothing is announced or queued
// and the answer is false. The task has its own copy of the name, a null name becoming an empty
// one, and holds the paths through an IPtr, because it runs later than this call.
bool VarnholdPrivate::scheduleClientContentTagging(const char8* name, ITConstList<IPath>* paths)
{
    IPtr<MediaService::MediaBase> base = existingMediaBase();
    if (!base) return false;
    machine().onPostPatcherTasksTriggered();
    postPatcherTasks.append(
        [base, key = std::string(name ? name : ""), held = IPtr<ITConstList<IPath>>(paths)]
        {
            Steps::prepareClientContentFilter(*base, key.c_str(), held.get());
            machine().onPostPatcherTasksDone();
        });
    return true;
}

void VarnholdPrivate::_runPostPatcherTasks()
{
    logPrintf(logWriter, "VarnholdPrivate::_runPostPatcherTasks\n");
    postPatcherTasks.runAll();
}

void VarnholdPrivate::_continueContentSetup()
{
    // The clients' import comes before the question about patchers, so a bulk import that a
    // callback starts through importMetaData during the call is already known to the machine when
    // it answers.
    if (machine().isBulkImportDone()) _callClientContentImport();
    if (machine().isReadyForPatchers())
    {
        _runPatchers();
        _triggerPostPatcherTasks();
    }
    if (machine().isReadyForPostPatcherTasks()) _runPostPatcherTasks();
    machine().tryNext();
}

void VarnholdPrivate::_callClientContentImport()
{
    notifyObservers(
        [](IVarnholdObserver* observer)
        {
            // Observers that do not offer the backend callbacks are passed over. The query's
            // reference is handed to the smart pointer, which releases it after the call.
            IPtr<IVarnholdServerBackendCallbacks> callbacks =
                owned(queryInterfaceOf<IVarnholdServerBackendCallbacks>(observer));
            if (callbacks) callbacks->clientContentImport();
        });
}

void VarnholdPrivate::_setContentRootDone(IPath* root)
{
    IPtr<MediaService::ScanStates> states = existingScanStates();
    if (!states || !root) return;
    // Both records have to change together: the scan state makes importMetaData see the library as
    // present, and true in setPathBusy takes the root off the busy list on which importMetaData
    // put it with false.
    states->setScanState(root, kCompletelyScanned, true, false);
    states->setPathBusy(root, true);
}

void VarnholdPrivate::_onWorkDoneFactorySetup(ITConstList<IDataBaseChangeItem>* changes)
{
    if (!changes) return;
    for (int32 index = 0, count = changes->size(); index < count; ++index)
    {
        IDataBaseChangeItem* item = changes->at(index);
        // Asked again for each item, so a termination that begins midway leaves the rest of the
        // batch unhandled.
        if (!item || machine().isTerminating()) continue;
        IPath* path = item->getPath();
        if (machine().isFactorySetupDone())
        {
            if (item->getType() != kChangeBulkInsert) continue;
            // A library imported after the set-up is done leaves the busy list too, so
            // that it can still be included.
            _setContentRootDone(path);
            machine().onBulkImportDone();
            continue;
        }
        switch (item->getType())
        {
        case kChangeBulkInsert:
            _setContentRootDone(path);
            machine().onBulkImportDone();
            _continueContentSetup();
            break;
        case kChangeScanDone:
            // A scan item without a path is ignored and not reported as a finished scan.
            if (!path) break;
            {
                String text = textOf(nativePathOf(path));
                text.toMultiByte(65001);
                logPrintf(logWriter, "VarnholdPrivate::_onFactoryScanDone ... %s\n", text.text8());
            }
            machine().onFactoryScanDone();
            _continueContentSetup();
            break;
        case kChangePatch:
            if (path)
            {
                // If finish answers false, the case ends here and the machine is not told of a
                // finished patcher. An item without a path skips this check and is reported.
                if (!patchLibraries.finish(textOf(nativePathOf(path)))) break;
                _setContentRootDone(path);
            }
            machine().onPatcherDone();
            machine().tryNext();
            break;
        case kChangeClientProceed:
            logPrintf(logWriter, "VarnholdPrivate::_onClientProceedDone\n");
            machine().onClientProceedDone();
            machine().tryNext();
            break;
        case kChangeContentMaintenance:
            machine().onPostPatcherTasksDone();
            machine().tryNext();
            break;
        default:
            break;
        }
    }
}

} // namespace Quelmarsh::QmMedia
