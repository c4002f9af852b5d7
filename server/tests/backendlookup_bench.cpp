#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/volumeroots.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"
#include "media/service/ivarnhold.h"
#include "remote/flags.h"
#include "server/backendcontext.h"
#include "server/mediabackend.h"
#include "server/zentromedefaults.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// One client's lookup of 100 000 media through the backend: the query goes to the media
// service, whose lookup thread reads the rows from the local database and hands them to
// the query's receiver block by block, and the client drains the encoded blocks with
// getResults until the query ends.
namespace Quelmarsh::Zentrome::LookupBench
{
namespace
{

constexpr int kMedia = 100000;
constexpr uint64 kClient = 1001;
constexpr int64 kOwner = 7;
// The folder of the service's files: the settings name the backend gives the service.
constexpr const char* kSettingsName = "Zentrome";

void execSql(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

ScanArgs queryOf(int64 receiverId, int64 flags)
{
    ScanArgs args;
    args.mediaReceiverID = receiverId;
    args.ownerID = kOwner;
    args.flags = flags;
    return args;
}

// A home of its own whose local database holds kMedia rows on the mounted volume
// "Samples", the media service over it and the backend over the service.
class LookupWorld
{
public:
    LookupWorld()
    {
        const std::string root = mounts.newFolder("Samples");
        mounts.mount({root});
        QmMedia::MediaService::VolumeRoots::instance().invalidate();
        const std::string local = home.path + "/config/" + kSettingsName + "/" +
                                  QmMedia::MediaService::MediaDataBase::kDatabaseFileName;
        std::filesystem::create_directories(std::filesystem::path(local).parent_path());
        {
            auto database = owned(new QmMedia::MediaService::MediaDataBase(nullptr));
            database->open(owned(FNPath::newFromUtf8(local)).get(), false);
        }
        execSql(local,
                "INSERT INTO volumes (id, serial, root, name, flags) VALUES (1, 0, '" + root + "', 'v', 0)");
        execSql(local, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(kMedia) +
                           ") INSERT INTO media (url, depth, volume_id) "
                           "SELECT printf('file://1/Loops/f%06d.wav', i), 2, 1 FROM n");

        context.mediaListSerializer = serializer.get();
        backend = new MediaBackend;
        backend->initializeBackend(context);
        // As after a clean shutdown: no content update is scheduled.
        ZentromeDefaults::instance().setVersion(String(ZentromeDefaults::kCurrentVersion));
        backend->initialize();
        backend->connectClient(kClient);
        backend->addClient(kClient, kOwner);
    }
    ~LookupWorld()
    {
        backend->terminateBackend();
        backend->release();
    }

    // One root search over every row, drained block by block; the number of blocks, or
    // -1 when the query did not end as done.
    int32 lookUpAll(int64 receiverId)
    {
        backend->triggerLookupAndScan(kClient,
                                      queryOf(receiverId, ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep));
        int32 blocks = 0;
        for (;;)
        {
            ResultArgs answer = backend->getResults(kClient, queryOf(receiverId, 0));
            if (answer.flags == ResultFlags::kDone) return blocks;
            if (answer.flags != ResultFlags::kRunning) return -1;
            if (answer.data.empty())
            {
                std::this_thread::yield();
                continue;
            }
            ++blocks;
            benchmark::DoNotOptimize(answer.data.data());
        }
    }

    // How many media the blocks of one lookup hold, read back.
    int32 countMedia(int64 receiverId)
    {
        backend->triggerLookupAndScan(kClient,
                                      queryOf(receiverId, ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep));
        int32 media = 0;
        for (;;)
        {
            ResultArgs answer = backend->getResults(kClient, queryOf(receiverId, 0));
            if (answer.flags != ResultFlags::kRunning) return answer.flags == ResultFlags::kDone ? media : -1;
            if (answer.data.empty()) continue;
            const auto stream = owned(MediaIO::BinaryStorageStream::create(answer.data));
            const auto list = owned(serializer->readBinary(stream.get()));
            media += list ? list->size() : 0;
        }
    }

private:
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment dataVariable{"XDG_DATA_HOME", home.path + "/data"};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path + "/config"};
    FS::Testing::ScopedEnvironment cacheVariable{"XDG_CACHE_HOME", home.path + "/cache"};
    QmMedia::MediaService::Testing::FedMounts mounts;
    IPtr<MediaIO::IMediaListSerializer> serializer =
        owned<MediaIO::IMediaListSerializer>(new MediaIO::MediaListSerializer);
    BackendContext context;
    MediaBackend* backend = nullptr;
};

void LookUpAndDrainOneHundredThousandMedia(benchmark::State& state)
{
    auto world = std::make_unique<LookupWorld>();
    int64 receiverId = 1;
    const int32 found = world->countMedia(receiverId++);
    if (found != kMedia)
    {
        state.SkipWithError(("the lookup found " + std::to_string(found) + " media").c_str());
        return;
    }
    for (auto _ : state)
        if (world->lookUpAll(receiverId++) < 0) state.SkipWithError("a lookup did not end as done");
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(LookUpAndDrainOneHundredThousandMedia)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace Quelmarsh::Zentrome::LookupBench
