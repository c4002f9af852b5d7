/*
 * Wires the backend to the media service, the content manager and the media-library module, runs
 * the content start-up and takes the wiring down again. initializeBackend has to run first: it
 * opens the log, loads the defaults and starts a content initialisation that stays open until
 * initialize finishes the start-up. The version text links two runs, since terminateBackend stores
 * it and the next initialize compares it to decide whether content is looked at again. Client
 * state holders live in one map, and both functions that touch it here take statesLock.
 */
#include "server/mediabackend.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "media/content/manager/backendvarnhold.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/monitorenvironment.h"
#include "media/content/manager/qyxsoundmonitorimp.h"
#include "media/model/imedium.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/pattributes.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdserverbackend.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdrecords.h"
#include "media/service/varnholdstate.h"
#include "server/archiveregistrypropagate.h"
#include "server/backendaccessors.h"
#include "server/backendcontext.h"
#include "server/backendfilesyslisteneradapter.h"
#include "server/backendsetupproxy.h"
#include "server/clientattributes.h"
#include "server/common/logfiles.h"
#include "server/localhostclasses.h"
#include "server/messagequeue.h"
#include "server/performanceselftest.h"
#include "server/receivermap.h"
#include "server/standardattributes.h"
#include "server/varnholdobserver.h"
#include "server/varnholdstate.h"
#include "server/zentromedefaults.h"

#include <cstring>

namespace Quelmarsh::Zentrome
{

// The observer receives this backend while later members are not yet constructed, so its
// constructor may keep the pointer but must not call back through it.
MediaBackend::MediaBackend()
    : receiverMap(owned(new ReceiverMap)), ownMediaListSerializer(owned(new MediaIO::MediaListSerializer)),
      observer(owned(new VarnholdObserver(this)))
{
}

// Defined here because releasing the IPtr members needs complete types, and the header only
// forward-declares several of them.
MediaBackend::~MediaBackend() = default;

VarnholdObserver* MediaBackend::varnholdObserver() const
{
    return observer.get();
}

std::shared_ptr<VarnholdState> MediaBackend::clientState(uint64 clientId)
{
    std::lock_guard guard(statesLock);
    // A reference into the map, so the assignment below stores the new holder there. The lock
    // covers lookup and creation together; two threads asking for the same new client get the same
    // holder.
    std::shared_ptr<VarnholdState>& holder = states[clientId];
    if (!holder) holder = std::make_shared<VarnholdState>();
    return holder;
}

bool MediaBackend::hasClientState(uint64 clientId)
{
    std::lock_guard guard(statesLock);
    // Indexing with [] would insert an empty entry and make the answer true from then on.
    return states.contains(clientId);
}

void MediaBackend::initializeBackend(const BackendContext& context)
{
    if (context.logger)
    {
        logWriter = owned(QmMedia::Logging::openServerLog());
        // What the start-up logger kept goes into the file first.
        if (logWriter) context.logger->setNextLogger(logWriter.get(), true, true);
    }
    // Without a start-up logger no log was opened, and null is passed on here and below.
    MessageQueue::instance().setLogWriter(logWriter.get());
    QmMedia::VarnholdInstance::setLogWriter(logWriter.get());

    setupProxy = owned(makeBackendSetupProxy(context.librarySetup));
    if (setupProxy)
    {
        setupProxy->initialize(logWriter.get());
        const IPtr<QmMedia::PAttributes> clientAttributes = owned(makeClientAttributes());
        setupProxy->setConfiguration(clientAttributes.get());
        QmMedia::LocalHostClasses& hostClasses = QmMedia::LocalHostClasses::instance();
        hostClasses.setBackendContext(&context);
        setupProxy->setHostClasses(static_cast<IHostClasses*>(&hostClasses));
        registerStandardAttributes(setupProxy.get());
        // The library gets the set-up only now, after its configuration, host classes and standard
        // attributes are in place.
        if (context.setupTarget) context.setupTarget->takeSetup(setupProxy.get());
    }

    pathListReader = context.pathListReader;
    mediaListSerializer = context.mediaListSerializer;
    variantListSerializer = context.variantListSerializer;
    pathStateListSerializer = context.pathStateListSerializer;
    changeListSerializer = context.changeListSerializer;
    fileSystemChangeListSerializer = context.fileSystemChangeListSerializer;
    onLastClientDisconnected = context.onLastClientDisconnected;
    onClientConnected = context.onClientConnected;
    onRunSelfTest = context.onRunSelfTest;
    countRunningHosts = context.countRunningHosts;
    // Clients send their edits as packed rows, whose columns only the records name.
    ownMediaListSerializer->setAttributeRecords(attributeRecords());
    // The receivers use the backend's own serializer, which has its records by now, and not the
    // one taken from the context.
    receiverMap->setSerializer(ownMediaListSerializer.get());

    enableBackendAccessors();
    // The content manager announces content to the same service, and its archive
    // monitor follows the service's phases.
    QmMedia::setBackendVarnhold(backendVarnhold());
    QmMedia::setMonitoredServiceState(&QmMedia::VarnholdState::instance());
    ZentromeDefaults::instance().load();
    if (QmMedia::IVarnhold* service = backendVarnhold())
    {
        // Registered before the content initialisation opens, so the observer is already in place
        // when it starts.
        service->addObserver(observer.get(), "BackendImp-Observer");
        // Closed at the end of initialize: the server's own content start-up runs inside.
        service->onContentInitStart();
    }

    QmMedia::ContentManager::setAutoIgnore(true);
    QmMedia::ContentManager::setCheckRejectedLibraries(true);
    // The server's content set-up: every library counts, packs open when first read,
    // no picture index, every file below a content folder.
    QmMedia::ContentManager::setOnlyRegisteredContent(false);
    QmMedia::ContentManager::setOpenArchivesLazily(true);
    QmMedia::ContentManager::setRegisterContentPictures(false);
    QmMedia::ContentManager::setAcceptAllContentFiles(true);
    if (context.archiveTarget)
    {
        const auto propagate = owned(new ArchiveRegistryPropagate(context.archiveTarget));
        QmMedia::ContentManager::setArchiveRegistryPropagate(propagate.get());
    }
}

void MediaBackend::initialize()
{
    for (const char16* name : {u"Movrane", u"Fenwarp", u"Ostrivane", u"Pulsewick", u"Kelmorrow", u"Lustrane"})
        QmMedia::ContentManager::addSpecialApplicationName(name);

    logPrintf(log(), "MediaBackend::initialize: ContentManager::instance ()\n");
    QmMedia::ContentManager* manager = QmMedia::ContentManager::instance();
    logPrintf(log(), "MediaBackend::initialize: check for missing libraries ()\n");
    // A missing manager skips the check; the save below runs whether or not libraries were
    // missing.
    if (manager && manager->checkMissingLibraries(true))
    {
        logPrintf(log(), "MediaBackend::initialize: removeUninstalledContent ()\n");
        manager->removeUninstalledContent();
    }
    if (manager) manager->save();

    String storedVersion = ZentromeDefaults::instance().version();
    storedVersion.toMultiByte(kCP_Utf8);
    QmMedia::IVarnholdServerBackend* server = backendVarnholdServer();
    // The comparison is for equality, not order: a stored version newer than the current one
    // triggers the update just as an older one does. The text was converted to UTF-8 above to
    // match the constant's bytes.
    if (server && std::strcmp(storedVersion.text8(), ZentromeDefaults::kCurrentVersion) != 0)
    {
        // A first run, or the first after an update: all content is looked at again.
        server->scheduleContentUpdate(QmMedia::kContentUpdateArchives);
        server->scheduleContentUpdate(QmMedia::kContentUpdateFileSystem);
    }

    // Calling an empty std::function throws, so the callback is tested first; without one there is
    // no self-test.
    const bool selfTest = onRunSelfTest && onRunSelfTest();
    finishContentStartup(backendVarnhold(), backendVarnholdServer(), selfTest, log());
}

// Takes the wiring down in order: the observer leaves the service before the receivers shut down,
// and the service ends only after both. The content manager's pointer to the service is cleared
// before the instance itself is terminated.
void MediaBackend::terminateBackend()
{
    QmMedia::QyxSoundMonitorImp::instance().stop();
    QmMedia::setMonitoredServiceState(nullptr);
    QmMedia::IVarnhold* service = backendVarnhold();
    if (service) service->removeObserver(observer.get());
    receiverMap->shutdown();
    if (service) service->terminate(false);
    QmMedia::setBackendVarnhold(nullptr);
    QmMedia::VarnholdInstance::terminate();

    ZentromeDefaults& defaults = ZentromeDefaults::instance();
    // A run that ends before this point leaves the older version stored, so the next start
    // schedules the content update again.
    defaults.setVersion(String(ZentromeDefaults::kCurrentVersion));
    defaults.save();
}

} // namespace Quelmarsh::Zentrome
