/*
 * Times two jobs of the database writer over a media table of 100000 rows: applying a patch
 * document and preparing the rows of a client's content filter. ContentBenchFile builds a fresh,
 * filled database for each iteration while the timer is paused. The timed part then queues one job
 * and waits for the writer to finish, since the queueing call alone would not show the cost of the
 * work.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediabasewriter.h"
#include "media/database/mediabasewriterowner.h"
#include "media/database/mediatable.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlite/sqliteconnection.h"
#include "media/database/sqlite/sqlitedatabase.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/model/listadapter.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace ContentworkBench
{
namespace
{

constexpr int kRows = 100000;
// Tied to kRows: patchRoot() names the files entry * 97, and 1000 * 97 = 97000 stays within the
// 100000 rows, so every entry finds its row.
constexpr int kPatchEntries = 1000;
const std::string kFolder = "/Volumes/Samples/Content";

class CoveringOwner : public MediaBaseWriterOwner
{
public:
    Volume* getVolumeForRoot(FPath* root, bool create) override
    {
        return volumes.getVolumeForRoot(root, create);
    }
    Volume* getVolume(const char8* key, bool create) override { return volumes.getVolume(key, create); }
    Volume* getVolumeById(int32 id) override { return volumes.getVolumeById(id); }
    void notifyDatabaseObservers(ITConstList<IDataBaseChangeItem>*) override {}
    bool coversPath(FPath*) override { return true; }

    StandInVolumes volumes;
};

// A database file whose media table has kRows rows "<folder URL>/<n>.wav" with the
// file names "<n>.wav", and a writer over it, in a facade that is ready for writing.
class ContentBenchFile
{
public:
    ContentBenchFile()
    {
        // A static initialised by a lambda, so the facade is made ready and the attributes are
        // registered once per process, although each benchmark builds its own file. It has to
        // happen before the table is created, so that the table gets the FileName and Mood
        // columns.
        static const bool ready = []
        {
            VarnholdInstance::instance();
            VarnholdState::instance().onSetupDone();
            VarnholdState::instance().onBackendSetupDone();
            for (const char16* id : {u"FileName", u"Mood"})
            {
                // Narrows character by character, which is correct only because the ids are plain
                // ASCII.
                const std::string narrow(id, id + std::char_traits<char16>::length(id));
                VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                    narrow.c_str(), id, kAttributeText, 0, 0, nullptr, nullptr);
            }
            return true;
        }();
        (void)ready;
        FNPath* path = FNPath::newFromUtf8(folder / "bench.db");
        database = owned(new Sqlite::Database(*path));
        path->release();
        table = owned(new MediaTable(&owner));
        // The base URL is made by MediaUrl with the same owner the writer gets, so the rows carry
        // the form of URL the writer works with.
        const std::string base = MediaUrl(owned(FNPath::newFolderFromUtf8(kFolder)).get(), &owner).getText();
        Sqlite::Connection* connection = database->acquireConnection(false);
        // One transaction around the table and all its rows; committing each row by itself would
        // make the setup far slower.
        connection->beginWrite();
        table->create(connection);
        // The recursive query counts from 1 to kRows. Row 97, for example, gets the URL
        // "<base>/97.wav" and the file name "97.wav", which is the name the patch filter compares.
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(kRows) +
                                 ") INSERT INTO media (url, depth, volume_id, FileName) SELECT '" + base +
                                 "/' || i || '.wav', 3, 1, i || '.wav' FROM n";
        connection->exec(fill.c_str());
        connection->commit();
        database->releaseConnection(connection);
        // Made last, when the table is filled and its connection has been given back.
        writer = owned(new MediaBaseWriter(database, table, &owner));
    }
    ~ContentBenchFile()
    {
        // The writer goes first, while the database, the table and the owner it works on are still
        // there.
        writer = nullptr;
        database->lock();
        database->unlock();
    }

    void waitForWriter()
    {
        // Allows up to ten minutes, since a whole job over all the rows may be under way.
        Sqlite::Testing::eventually([&] { return writer->queueCount(true) == 0; }, std::chrono::seconds(600));
    }

    Sqlite::Testing::TemporaryFolder folder;
    CoveringOwner owner;
    IPtr<Sqlite::Database> database;
    IPtr<MediaTable> table;
    IPtr<MediaBaseWriter> writer;
};

// One document of kPatchEntries blocks, each updating the row of one file name.
std::string patchRoot(const std::string& parent)
{
    // Writes the document into the ".mediapatches" folder below the root. The stream is closed on
    // return, so the text is complete on disk before the caller queues the folder.
    const std::string root = parent + "/Library";
    std::filesystem::create_directories(root + "/.mediapatches");
    std::ofstream document(root + "/.mediapatches/patch.txt");
    document << "[DocType] 'Quelmarsh MediaPatch'\n[Version] '1.0'\n[Encoding] 'utf-8'\n";
    // Entry 1 updates "97.wav" and entry 1000 updates "97000.wav", which spreads the hits over the
    // table instead of gathering them at its start.
    for (int entry = 1; entry <= kPatchEntries; ++entry)
        document << "[Filter] Key = 'FileName', Condition = 'Equals', Value = '" << entry * 97
                 << ".wav'\n[Update] Type = 'TEXT', Key = 'Mood', Value = 'patched', Flags = 'w'\n";
    return root;
}

void applyAPatchOverManyRows(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ContentBenchFile file;
        IPtr<FNPath> root = owned(FNPath::newFolderFromUtf8(patchRoot(file.folder.path)));
        state.ResumeTiming();
        // Waiting belongs to the measurement, because the patch is applied by the writer and not
        // by this call.
        file.writer->queuePatchFiles(root, 4);
        file.waitForWriter();
    }
    // Counted in patch entries, so the rate is entries per second; the filter benchmark counts
    // table rows instead, and the two rates cannot be compared.
    state.SetItemsProcessed(state.iterations() * kPatchEntries);
}
// Fixed at one iteration, so the library does not repeat the long untimed setup to reach its usual
// minimum time.
BENCHMARK(applyAPatchOverManyRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void prepareClientFilterRowsOverManyRows(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ContentBenchFile file;
        auto paths = owned(new ListAdapter<IPath>);
        // This is the folder all the rows lie below, so the job has the whole table to deal with.
        // The list takes its own reference before the temporary path ends with this statement.
        paths->addItem(owned(FNPath::newFolderFromUtf8(kFolder))->asInterface());
        state.ResumeTiming();
        file.writer->queueClientContentFilterPreparation("bench", paths);
        file.waitForWriter();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(prepareClientFilterRowsOverManyRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace ContentworkBench

} // namespace Quelmarsh::QmMedia::MediaService::Testing
