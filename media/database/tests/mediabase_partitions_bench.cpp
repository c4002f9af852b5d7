#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/database/tests/benchservice_testsupport.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/volumeroots.h"
#include "media/model/pattributes.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService
{

namespace MediabasePartitionsBench
{
namespace
{

constexpr int kPartitionRows = 100000;

void execSql(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

// The facade active once per process, with the attribute the rows carry.
void serviceReady()
{
    static const bool ready = []
    {
        Testing::startServiceForBench("Varnhold Partition Bench");
        VarnholdInstance::getSetup()->setConfiguration(owned<IAttributes>(new PAttributes()));
        return true;
    }();
    (void)ready;
}

// A home of its own whose local database holds kPartitionRows rows on the mounted
// volume "Samples", opened in a set of databases.
class LocalRowsOnAVolume
{
public:
    LocalRowsOnAVolume()
    {
        root = mounts.newFolder("Samples");
        mounts.mount({root});
        VolumeRoots::instance().invalidate();
        const std::string local = home.path + "/config/Varnhold Partition Bench/varnhold3.db";
        std::filesystem::create_directories(std::filesystem::path(local).parent_path());
        {
            auto database = owned(new MediaDataBase(nullptr));
            auto path = owned(FNPath::newFromUtf8(local));
            database->open(path.get(), false);
        }
        execSql(local,
                "INSERT INTO volumes (id, serial, root, name, flags) VALUES (1, 0, '" + root + "', 'v', 0)");
        execSql(
            local,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kPartitionRows) +
                ") INSERT INTO media (url, depth, volume_id, Category) "
                "SELECT printf('file://1/Loops/f%06d.wav', i), 2, 1, printf('Category %d', i % 10) FROM n");
        base = owned(new MediaBase);
        base->openDatabases();
    }
    ~LocalRowsOnAVolume()
    {
        // The local removal the creation queued runs out before the files go.
        while (base->writerQueueCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        base = nullptr;
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path + "/config"};
    Testing::FedMounts mounts;
    std::string root;
    IPtr<MediaBase> base;
};

// Moving the volume's rows out of the local database into a new partition on it:
// the copy through the partition's writer and the count that verifies it.
void CreatePartitionOfHundredThousandRows(benchmark::State& state)
{
    serviceReady();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<LocalRowsOnAVolume>();
        auto root = owned(FNPath::newFolderFromUtf8(world->root));
        state.ResumeTiming();
        const int32 result = world->base->createDatabasePartition(root, false);
        state.PauseTiming();
        if (result != 0) state.SkipWithError("the partition was not created");
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPartitionRows);
}
BENCHMARK(CreatePartitionOfHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace MediabasePartitionsBench

} // namespace Quelmarsh::QmMedia::MediaService
