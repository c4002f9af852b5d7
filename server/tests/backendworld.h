#pragma once

// A backend set up as the server sets it up: over the real media service, with the
// staged stand-in media-library module, logging into a server log file of a private
// home, and, when asked, behind the real peer on a private address with clients bound.

#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "ipc/dataobjects/tests/client_testsupport.h"
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "ipc/transport/tests/transport_testsupport.h"
#include "media/model/io/medialistserializer.h"
#include "media/service/ivarnholdsetup.h"
#include "remote/clientcontext.h"
#include "remote/peer/peercontext.h"
#include "server/backendcontext.h"
#include "server/clientcontentsetup.h"
#include "server/common/logfiles.h"
#include "server/libtovrinresources.h"
#include "server/mediabackend.h"
#include "server/tests/moduleworld.h"
#include "server/tests/recordingstate.h"
#include "server/varnholdstate.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::Zentrome::Testing
{

using namespace MediaLibrary;

inline constexpr Threading::Milliseconds kWait = 20000;

class BackendWorld : public Quelmarsh::Testing::ModuleWorld
{
protected:
    void SetUp() override
    {
        QmMedia::Logging::openForcedLogs();
        resources = LibTovrinResources::load(&log, Quelmarsh::Testing::kStagedServer);
        ASSERT_NE(resources, nullptr);
        FUnknown* component = resources->component();
        libraryA = face<IMediaLibraryA>(component);
        setupTarget = face<IMediaLibrarySetupTarget>(component);
        archiveTarget = face<IMediaLibraryArchiveTarget>(component);
        libraryD = face<IMediaLibraryD>(component);
        pathLists = face<IMediaLibraryPathLists>(component);
        librarySetup = face<QmMedia::IVarnholdSetup>(component);

        context.onLastClientDisconnected = [this](bool askOnly)
        {
            lastClientCalls.push_back(askOnly);
            return true;
        };
        context.onClientConnected = [this]
        {
            ++connectedCalls;
            return true;
        };
        context.onRunSelfTest = [] { return false; };
        context.countRunningHosts = [this]
        {
            ++hostCounts;
            return HostCount{endedHosts.exchange(0), runningHosts.load()};
        };
        context.libraryA = libraryA.get();
        context.setupTarget = setupTarget.get();
        context.archiveTarget = archiveTarget.get();
        context.libraryD = libraryD.get();
        context.pathListReader = pathLists.get();
        context.mediaListSerializer = serializer.get();
        context.librarySetup = librarySetup.get();
        context.logger = &log;

        backend = new MediaBackend;
        backend->initializeBackend(context);
        serverLog = backend->log();
        ASSERT_TRUE(serverLog) << "the server log is open";
        serverLog->setNextLogger(&lines, false, true);
        setUpEvents = observer.take();
    }

    void TearDown() override
    {
        Peer::destroyContext(peer);
        publishBackend(nullptr);
        if (backend)
        {
            backend->terminateBackend();
            backend->release();
        }
        if (resources) resources->release();
        // The log file stays the process's writer until exit; the recorder goes first.
        if (serverLog) serverLog->setNextLogger(nullptr, false, true);
    }

    // Publishes the backend behind a peer of its own: the peer's default client connects.
    void servePeer()
    {
        publishBackend(backend);
        ASSERT_EQ(DTOIPC::Result::kHandled,
                  Peer::createContext(peer, DTOIPC::Testing::serverConfig(address)));
    }

    // A client bound to the peer; its id is the next of 1001, 1002, …
    std::unique_ptr<Client::Context> bindClient()
    {
        std::unique_ptr<Client::Context> client;
        Client::Context::create(client, DTOIPC::Testing::clientConfig(address));
        const auto done = client->bindStub();
        EXPECT_TRUE(done->wait(kWait) && done->isKept() && done->get());
        return client;
    }

    // Puts a state into the client's holder that records the events it is sent.
    std::shared_ptr<RecordingState> recordEvents(uint64 clientId)
    {
        auto recording = std::make_shared<RecordingState>();
        backend->clientState(clientId)->setState(recording);
        return recording;
    }

    // What the client's content set-up holds, one line per entry, in replay order.
    static std::vector<std::string> recorded(uint64 clientId)
    {
        std::vector<std::string> entries;
        ClientContentSetup::Handlers handlers;
        handlers.onGroupDefine = [&](const GroupDefine& entry)
        { return entries.push_back("group " + entry.groupId + " " + entry.groupName), true; };
        handlers.onTagGrouping = [&](const TagGrouping& entry)
        { return entries.push_back("tag " + entry.groupId + " " + entry.attrId), true; };
        handlers.onAttributeRegistration = [&](const AttributeRegistration& entry)
        {
            entries.push_back("attribute " + entry.attrId + " " + entry.attrName + " " +
                              std::to_string(entry.attrType) + " " + std::to_string(entry.precision) + " " +
                              std::to_string(entry.flags));
            return true;
        };
        handlers.onArchiveFile = [&](const ArchiveFiles& entry)
        { return entries.push_back("archive " + entry.uri.raw), true; };
        handlers.onRemovedArchiveFile = [&](const ArchiveFiles& entry)
        { return entries.push_back("removed " + entry.uri.raw), true; };
        handlers.onContentArchive = [&](const ContentArchiveImp& entry)
        { return entries.push_back("content " + entry.guid), true; };
        handlers.onFactoryScan = [&](const FactoryScan& entry)
        { return entries.push_back("scan " + entry.uri.raw + " " + std::to_string(entry.flags)), true; };
        if (ClientContentSetup::hasClient(clientId))
            ClientContentSetup::forClient(clientId)->process(handlers);
        return entries;
    }

    FS::Testing::ScopedEnvironment systemData{"QUELMARSH_SYSTEM_DATA", home / "system"};
    Quelmarsh::Testing::LineRecorder lines; // what the backend logs from the end of its set-up
    IPtr<ILogWriter> serverLog;
    IPtr<MediaIO::IMediaListSerializer> serializer =
        owned<MediaIO::IMediaListSerializer>(new MediaIO::MediaListSerializer);
    LibTovrinResources* resources = nullptr;
    IPtr<IMediaLibraryA> libraryA;
    IPtr<IMediaLibrarySetupTarget> setupTarget;
    IPtr<IMediaLibraryArchiveTarget> archiveTarget;
    IPtr<IMediaLibraryD> libraryD;
    IPtr<IMediaLibraryPathLists> pathLists;
    IPtr<QmMedia::IVarnholdSetup> librarySetup;
    BackendContext context;
    std::vector<std::string> setUpEvents; // what the module noted during the set-up
    std::vector<bool> lastClientCalls;
    int connectedCalls = 0;
    // What the registry answers for the running hosts (-1: it cannot tell) and the ended
    // ones, and how often it was asked.
    std::atomic<int64> runningHosts{-1};
    std::atomic<int64> endedHosts{0}; // answered once
    std::atomic<int> hostCounts{0};
    MediaBackend* backend = nullptr;

    IPC::Testing::SocketFolder sockets;
    std::string address = sockets.address("varn");
    std::unique_ptr<Peer::Context> peer;
};

} // namespace Quelmarsh::Zentrome::Testing
