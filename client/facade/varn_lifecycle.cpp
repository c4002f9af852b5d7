/*
 * Brings a facade up and takes it down. create constructs it, then opens the log, builds the
 * serializers and connects; the scheduler, the idle handler and the caches follow only on a live
 * link, so code using them must expect null. terminate takes the connection out under the state
 * lock, which lets one caller alone run the shutdown: pullers stopped, server told, link closed.
 * The destructor clears what is left, also when terminate never ran.
 */
#include "client/facade/varn.h"

#include "client/facade/processhost.h"
#include "framework/services/logentry.h"
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/io/filesystemchangeitemlistserializer.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/io/pathlistserializer.h"
#include "media/model/io/pathstatelistserializer.h"
#include "media/model/io/variantlistserializer.h"
#include "media/model/variantvalues.h"
#include "media/service/iplatform.h"
#include "server/common/logfiles.h"

#include <cstdarg>

namespace Quelmarsh::Obrinet
{
namespace
{

// The five placeholders take four version parts and the UTC time, in the order initializeFacade
// passes them.
constexpr const char8* kLogHeader =
    "\n--------------------------------------------------------------------------------------------\n"
    "Obrinet Log File\nVersion: %s.%s.%s.%s\nDate: %s\n"
    "--------------------------------------------------------------------------------------------\n";

// The host's platform object, made for one registration change.
IPtr<IPlatform> platformOf(IHostClasses* host)
{
    // The reference from createInstance passes to the returned pointer. A missing host, a failed
    // creation and a null result all give an empty pointer, so callers need one test.
    void* made = nullptr;
    if (!host || host->createInstance(IPlatform::iid, &made) != kResultOk || !made) return {};
    return owned(static_cast<IPlatform*>(made));
}

} // namespace

Varn* Varn::create(FUnknown* context)
{
    adoptFirstHostContext(context);
    auto* facade = new Varn();
    facade->hostContext = context;
    // Kept out of the constructor because it hands the facade itself to the serializers, the
    // scheduler and the host's platform.
    facade->initializeFacade(context);
    return facade;
}

Varn::Varn()
    : pathListSerializer(owned(static_cast<MediaIO::IPathListSerializer*>(new MediaIO::PathListSerializer()))),
      pathStateListSerializer(
          owned(static_cast<MediaIO::IPathStateListSerializer*>(new MediaIO::PathStateListSerializer())))
{
    // Null while file logging is off.
    logWriter = owned(QmMedia::Logging::openClientLog());
    // The list gets a bare pointer. Members are destroyed in reverse order of declaration and
    // observers stands after logWriter, so the list can still log while it goes.
    observers.setLogWriter(logWriter.get());
}

void Varn::initializeFacade(FUnknown* context)
{
    if (logWriter)
        logPrintf(logWriter.get(), kLogHeader, "1", "3", "100", "79", QmMedia::currentUtcTimeString().text8());
    log("Varn::initialize\n");
    if (logWriter) setClientLogWriter(logWriter.get());

    hostObject = owned(queryInterfaceOf<IHostClasses>(context));
    browseStates = owned(new QmMedia::MediaService::BrowseStates());

    auto* records = static_cast<QmMedia::IVarnholdAttributeRecords*>(this);
    mediaListSerializer = owned(static_cast<MediaIO::IMediaListSerializer*>(new MediaIO::MediaListSerializer(hostObject.get())));
    mediaListSerializer->setAttributeRecords(records);
    variantListSerializer = owned(static_cast<MediaIO::IVariantListSerializer*>(new MediaIO::VariantListSerializer(hostObject.get())));
    variantListSerializer->setAttributeRecords(records);
    changeItemListSerializer = owned(static_cast<MediaIO::IChangeItemListSerializer*>(new MediaIO::ChangeItemListSerializer(hostObject.get())));
    changeItemListSerializer->setAttributeRecords(records);
    fileSystemChangeItemListSerializer = owned(static_cast<MediaIO::IFileSystemChangeItemListSerializer*>(new MediaIO::FileSystemChangeItemListSerializer(hostObject.get())));
    fileSystemChangeItemListSerializer->setAttributeRecords(records);

    IPtr<Client> link = owned(new Client());
    // Initialised before it is published, so currentConnection never returns a link still being
    // set up, and the state lock is not held while connecting.
    link->initialize(hostObject.get());
    {
        Base::Thread::FGuard guard(stateLock);
        connection = link;
    }
    // Without a server the facade is still handed to the host, with the members below left null.
    if (!isConnected()) return;

    // Its thread starts with the first commit.
    commitScheduler = owned(new QmMedia::ClientCommitScheduler(this));
    commitScheduler->setLogWriter(logWriter.get());
    // The platform is kept only if it took the handler, so removeIdleHandler undoes just a
    // registration that happened.
    if (IPtr<IPlatform> platform = platformOf(hostObject.get()))
        if (platform->addIdleHandler(this) == kResultOk) idlePlatform = platform;
    scanStates = owned(new ClientScanStates(link, logWriter.get()));
    scanStates->initialize(browseStates.get());
    userAttributes = owned(new ClientAttributes(link, logWriter.get()));
}

bool Varn::isConnected()
{
    // The local reference keeps the client alive if terminate empties the member meanwhile.
    IPtr<Client> link = currentConnection();
    return link && link->isConnected();
}

IPtr<Client> Varn::currentConnection()
{
    Base::Thread::FGuard guard(stateLock);
    return connection;
}

Zentrome::RVarn* Varn::remoteOf(Client* link)
{
    // A null client and one without a context both end as null, so terminate tests once.
    Zentrome::Client::Context* context = link ? link->connection() : nullptr;
    return context ? context->remoteService() : nullptr;
}

void Varn::log(const char8* format, ...)
{
    if (!logWriter) return;
    va_list arguments;
    va_start(arguments, format);
    logVPrintf(logWriter.get(), format, arguments);
    va_end(arguments);
}

void Varn::setHostClasses(FUnknown* classes)
{
    log("Varn::setHostClasses\n");
    hostObject = owned(queryInterfaceOf<IHostClasses>(classes));
    // Cleared first, so an early return below leaves no set-up object of the previous host.
    hostSetup = nullptr;
    if (!hostObject) return;
    void* made = nullptr;
    if (hostObject->createInstance(IHostSetup::iid, &made) != kResultOk || !made) return;
    auto* created = static_cast<FUnknown*>(made);
    void* setup = nullptr;
    if (created->queryInterface(IHostSetup::iid, &setup) == kResultOk && setup)
        hostSetup = owned(static_cast<FUnknown*>(setup));
    // Gives back the reference from createInstance; hostSetup keeps the one queryInterface added.
    created->release();
}

void Varn::setMediaRegistry(QmMedia::IMediumFactory* registry)
{
    log("Varn::setMediaRegistry\n");
    // The registry must stay alive as long as getMediaRegistry may hand it out.
    mediaRegistry = registry;
}

IHostClasses* Varn::getHostClasses()
{
    return hostObject.get();
}

QmMedia::IMediumFactory* Varn::getMediaRegistry()
{
    return mediaRegistry;
}

bool Varn::isDone()
{
    Base::Thread::FGuard guard(stateLock);
    return (stateFlags & kTerminating) != 0;
}

bool Varn::isFactorySetupDone()
{
    Base::Thread::FGuard guard(stateLock);
    return (stateFlags & kFactorySetupDone) != 0;
}

bool Varn::finishCommit(bool forceShutdown)
{
    log("Varn::finishCommit\n");
    IPtr<QmMedia::ClientCommitScheduler> scheduler = commitScheduler;
    // Without a scheduler nothing can be queued here, so the commit counts as finished.
    return scheduler ? scheduler->finishCommit(forceShutdown) : true;
}

void Varn::end()
{
    notifyOnTerminate();
    // Before terminate, so that the commit worker is stopped while the connection is still there.
    finishCommit(true);
    terminate(false);
}

void Varn::terminate(bool startupInterrupted)
{
    if (!currentConnection()) return;
    // The start-up task sends the queued requests over the connection, so it must end before the
    // connection is taken. The wait is made without the state lock.
    _waitReady();
    IPtr<Client> link;
    {
        Base::Thread::FGuard guard(stateLock);
        // Flag and hand-over share one lock: whoever finds the connection gone after this also
        // finds isDone true.
        stateFlags |= kTerminating;
        link = std::move(connection);
    }
    // A terminate on another thread took it meanwhile.
    if (!link) return;
    log("Varn::terminate\n");
    removeIdleHandler();
    // The exchange empties the member before stopping, so the destructor does not meet this puller
    // again.
    if (IPtr<ResultsPuller> puller = std::exchange(resultsPuller, nullptr)) puller->stop();
    if (IPtr<MessagePuller> puller = std::exchange(messagePuller, nullptr)) puller->stop();

    if (Zentrome::RVarn* remote = remoteOf(link.get()))
    {
        auto answered = remote->terminate(startupInterrupted);
        // The link stays up until the server has answered or the wait gives up; only then is it
        // disconnected.
        link->awaitAnswer(*answered);
    }
    link->disconnect();
    // If this is the last reference, the client goes while the process-wide log writer is still
    // set.
    link = nullptr;
    leaveClientLog();
}

// Both terminate and the destructor come here; moving the pointer out makes the second call do
// nothing.
void Varn::removeIdleHandler()
{
    // From the platform that took it, even when the host object changed since.
    if (IPtr<IPlatform> platform = std::move(idlePlatform)) platform->removeIdleHandler(this);
}

void Varn::leaveClientLog()
{
    // Only the writer this facade installed: a later facade's stays.
    if (logWriter && clientLogWriter() == logWriter.get()) setClientLogWriter(nullptr);
}

Varn::~Varn()
{
    log("Varn::DTOR\n");
    // The task works on this facade, so it must end before any member is cleared.
    _waitReady();
    // The observers still listed are logged as the list goes.

    pendingIncludes.clear();
    pendingImports.clear();
    registeredAttributes.clear();
    startupTask = {};

    // The pullers' and the scheduler's threads call into the facade: they go first.
    if (messagePuller) messagePuller->stop();
    messagePuller = nullptr;
    resultsPuller = nullptr;
    {
        Base::Thread::FGuard guard(stateLock);
        connection = nullptr;
    }
    userAttributes = nullptr;
    scanStates = nullptr;
    commitScheduler = nullptr;
    fileSysMonitor = nullptr;
    // After a terminate these two find nothing to do; without one they keep the host and the
    // process from holding pointers to a destroyed facade and its writer.
    removeIdleHandler();
    leaveClientLog();
}

} // namespace Quelmarsh::Obrinet
