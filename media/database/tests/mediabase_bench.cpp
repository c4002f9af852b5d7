/*
 * Measures a search and a collection of values over three databases of equal size, one local and
 * two on volumes of their own. The first call of databases() builds the folders, mounts, service
 * and files, and both benchmarks then share that one setup. The volumes have to be mounted and the
 * files filled before the media base opens them. Each round uses a new receiver or result, so the
 * rounds do not add up.
 */
#include "base/funknownimpl.h"
#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabase.h"
#include "media/database/tests/benchservice_testsupport.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/volumeroots.h"
#include "media/model/imediareceiver.h"
#include "media/model/pattributes.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace MediabaseBench
{
namespace
{

// Used both to fill the files and to work out the rate, so the two stay in step when it changes.
constexpr int kRowsPerDatabase = 100000;

// Counts what the databases hand over, from several threads at once.
class CountingReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    // The receiver takes over the list: it reads the size first and then releases it, as the list
    // may be gone afterwards.
    void onResult(ITList<IMedium>* results) override
    {
        media += results->size();
        results->release();
    }
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    // Neither canceled nor full at any time, so the receiver gives a search no cause to stop
    // early.
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return 1500; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }

    std::atomic<int64> media{0};
};

void exec(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    sqlite3_open(file.c_str(), &handle);
    sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
}

// The local database with its rows on the volume "Home" and the databases of the
// volumes "A" and "B", each with kRowsPerDatabase rows of ten categories.
class ThreeDatabases
{
public:
    // The members below are already in place here: the environment points into the temporary
    // folder before the service starts, so paths taken from it lead there.
    ThreeDatabases()
    {
        Testing::startServiceForBench("Varnhold Bench");
        auto configuration = owned<IAttributes>(new PAttributes());
        // Set before the media base is made, since opening has to find the two volume databases as
        // well.
        configuration->set("VH_EXTERNAL_DATABASES", FVariant(int64{1}), 0);
        VarnholdInstance::getSetup()->setConfiguration(configuration);

        const std::string homeRoot = mounts.newFolder("Home");
        const std::string rootA = mounts.newFolder("A");
        const std::string rootB = mounts.newFolder("B");
        // The folders must exist first, because the mount table needs their canonical paths. The
        // volume roots are then invalidated so that the new table is read.
        mounts.mount({homeRoot, rootA, rootB});
        VolumeRoots::instance().invalidate();
        // The folder name repeats the name the service was started with. The two must match for
        // this file to be the local database.
        fill(home.path + "/config/Varnhold Bench/varnhold3.db", homeRoot, 0);
        fill(rootA + "/.quelmarsh/databases/varnhold3.db", rootA, 1);
        fill(rootB + "/.quelmarsh/databases/varnhold3.db", rootB, 1);
        // Comes last: what openDatabases finds are the three finished files.
        base = owned(new MediaBase);
        base->openDatabases();
    }

    // The order of the members counts. Both variables need the folder's path, and destruction runs
    // backwards: the media base goes first, then the mounts and the environment, and the folder
    // last.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", home.path + "/config"};
    Testing::FedMounts mounts;
    IPtr<MediaBase> base;

private:
    static void fill(const std::string& file, const std::string& root, int flags)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        {
            // Opening makes the file with the tables that the inserts below need. The block drops
            // the database again before exec opens the file through a connection of its own.
            auto database = owned(new MediaDataBase(nullptr));
            auto path = owned(FNPath::newFromUtf8(file));
            database->open(path.get(), false);
        }
        // The id has to be 1: the media rows below name it in volume_id and in their urls.
        exec(file, "INSERT INTO volumes (id, serial, root, name, flags) VALUES (1, 0, '" + root + "', 'v', " +
                       std::to_string(flags) + ")");
        // Counts from 1 to 100000 inside SQLite and inserts the rows in one statement, which is
        // far quicker than one insert per row. With i % 10 the names run from "Category 0" to
        // "Category 9", 10000 rows each.
        exec(file,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kRowsPerDatabase) +
                 ") INSERT INTO media (url, depth, volume_id, Category) "
                 "SELECT printf('file://1/Loops/f%06d.wav', i), 2, 1, printf('Category %d', i % 10) FROM n");
    }
};

ThreeDatabases& databases()
{
    // Built on the first call and kept until the program ends. The benchmarks call this before
    // their timed loop, so the setup is not measured.
    static ThreeDatabases made;
    return made;
}

// A root search: the local database on the caller's thread, the two others on threads
// of their own; every row reaches the receiver.
void RootSearchOverThreeDatabases(benchmark::State& state)
{
    MediaBase& base = *databases().base;
    for (auto _ : state)
    {
        auto receiver = owned(new CountingReceiver);
        ScanRequest request;
        request.receiver = receiver.get();
        base.lookupChilds(request);
        benchmark::DoNotOptimize(receiver->media.load());
    }
    // One round covers 3 * 100000 = 300000 rows, so the report shows rows per second over the
    // three files.
    state.SetItemsProcessed(state.iterations() * 3 * kRowsPerDatabase);
}
BENCHMARK(RootSearchOverThreeDatabases)->Unit(benchmark::kMillisecond);

// A raw collection of one text attribute over the three databases, merged.
void RawCollectionOverThreeDatabases(benchmark::State& state)
{
    MediaBase& base = *databases().base;
    auto attribute = owned(new StringObject);
    attribute->setText8("Category");
    for (auto _ : state)
    {
        CollectRequest request;
        request.attribute = attribute.get();
        request.rootSearch = 1;
        request.setRaw(true);
        // A new result for each round, or the merge would run into the values of the round before.
        auto result = owned<IAttributes>(new PAttributes());
        base.collectValuesRaw(request, result);
        benchmark::DoNotOptimize(result.get());
    }
    // Counts the rows read, not the ten values that are left after the merge.
    state.SetItemsProcessed(state.iterations() * 3 * kRowsPerDatabase);
}
BENCHMARK(RawCollectionOverThreeDatabases)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace MediabaseBench

} // namespace Quelmarsh::QmMedia::MediaService
