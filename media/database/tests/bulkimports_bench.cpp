/*
 * Measures how long imports of 100000 media take until their rows are written, for a first media
 * list, a forced repeat and an SQL document. Each benchmark starts the service, prepares a fresh
 * folder and database with the timer paused, then times importContent together with
 * waitUntilWritten. Both calls belong in the timed part, because importContent returns while the
 * writer still has work queued.
 */
#include "base/fthread.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediadatabase.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

namespace BulkimportsBench
{
namespace
{

constexpr int kCount = 100000;

// The imports run only while the service is active and the attributes of their
// columns are registered.
void startService()
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    VarnholdState::instance().onSetupDone();
    VarnholdState::instance().onBackendSetupDone();
    for (auto [id, type] : {std::pair{"FilePath", kAttributeUrl},
                            {"FileName", kAttributeText},
                            {"MediaType", kAttributeText},
                            {"Category", kAttributeText}})
    {
        // The benchmarks share one process and each calls startService, so attributes registered
        // by an earlier one are passed over.
        if (facade->getAttributes()->findAttribute(id)) continue;
        // Widens the id character by character, which is right for these ASCII ids only.
        const std::u16string name(id, id + std::strlen(id));
        facade->getAttributes()->_registerAttribute(id, name.c_str(), type, 2, 0, nullptr, nullptr);
    }
}

IPtr<MediaDataBase> openFile(const std::string& file)
{
    auto database = owned(new MediaDataBase());
    database->open(owned(FNPath::newFromUtf8(file)).get(), false);
    return database;
}

void waitUntilWritten(MediaDataBase& database)
{
    // Polls once a millisecond, which adds little to an import of this size.
    while (database.writerQueueCount(true) > 0)
        Base::Thread::sleepMs(1);
}

// A content root "<folder>/Content" whose media list names kCount files, every
// category flagged as rewritable.
std::string writeMediaList(const std::string& folder)
{
    const std::string root = folder + "/Content";
    std::filesystem::create_directories(root + "/.quelmarsh");
    std::ofstream list(root + "/.quelmarsh/varnhold_insert.medialist");
    list << "[DocType] 'Quelmarsh MediaList'\n[Attribute] Key = 'url'\n[Attribute] Key = 'MediaType', Type = "
            "'TEXT'\n[Attribute] Key = 'Category', Type = 'TEXT'\n";
    // Spreads the media over 100 folders of 1000 files: number 250 becomes Kit50/250.wav. After
    // the url each value is followed by its flag, so 'Audio' has 0 and 'Drums' has 2. The stream
    // closes on return, before a caller imports the list.
    for (int i = 0; i < kCount; ++i)
        list << "[Medium] '" << root << "/Kit" << i % 100 << "/" << i << ".wav', 'Audio', 0, 'Drums', 2\n";
    return root;
}

// The first raw import of the list into an empty file.
void RawImportFirst(benchmark::State& state)
{
    startService();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Declared before the path and the database, so it outlives them and the files stay in
        // place while they are in use.
        FS::Testing::TemporaryFolder folder;
        auto root = owned(FNPath::newFolderFromUtf8(writeMediaList(folder.path)));
        IPtr<MediaDataBase> database = openFile(folder / "varnhold3.db");
        state.ResumeTiming();
        database->importContent(root.get(), 65001, false);
        waitUntilWritten(*database);
    }
    // With one iteration the rate is reported for 100000 items.
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(RawImportFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

// A forced import of the same list again: every stored medium is looked up first and
// has its flagged value rewritten.
void RawImportForced(benchmark::State& state)
{
    startService();
    for (auto _ : state)
    {
        state.PauseTiming();
        FS::Testing::TemporaryFolder folder;
        auto root = owned(FNPath::newFolderFromUtf8(writeMediaList(folder.path)));
        IPtr<MediaDataBase> database = openFile(folder / "varnhold3.db");
        database->importContent(root.get(), 65001, false);
        // The first import has to be finished before the timer resumes, or its rest would be
        // counted into the forced one.
        waitUntilWritten(*database);
        state.ResumeTiming();
        // Without force the import would be turned down, because the root already has stored
        // media.
        database->importContent(root.get(), 65001, true);
        waitUntilWritten(*database);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(RawImportForced)->Unit(benchmark::kMillisecond)->Iterations(1);

// An SQL document of kCount INSERT lines.
void SqlImport(benchmark::State& state)
{
    startService();
    for (auto _ : state)
    {
        state.PauseTiming();
        FS::Testing::TemporaryFolder folder;
        const std::string root = folder.path + "/Content";
        std::filesystem::create_directories(root + "/.quelmarsh");
        {
            // The inner block closes the file, so the whole document is on disk before the import
            // opens it.
            std::ofstream sql(root + "/.quelmarsh/varnhold_insert.sql");
            for (int i = 0; i < kCount; ++i)
                sql << "INSERT INTO media (url, depth, Category) VALUES ('file://1/" << i
                    << ".wav', 1, 'Drums');\n";
        }
        auto rootPath = owned(FNPath::newFolderFromUtf8(root));
        IPtr<MediaDataBase> database = openFile(folder / "varnhold3.db");
        state.ResumeTiming();
        // Only the SQL document exists in this root, so importContent picks the SQL import. It
        // runs unforced, since a forced import is refused for SQL.
        database->importContent(rootPath.get(), 65001, false);
        waitUntilWritten(*database);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(SqlImport)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace BulkimportsBench

} // namespace Quelmarsh::QmMedia::MediaService
