/*
 * Measures opening a large resource archive and reading entries from it, with entries stored
 * plainly or coded by the zlib engine. Both benchmarks get their file from archiveFile, which
 * builds each kind on first use and returns the same path afterwards. They ask for it before their
 * timing loops, so the building is not measured.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/compression/zlibengine.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FresourcearchiveBench
{
namespace
{

constexpr int kEntries = 100000;
// Must not exceed the 1000 entries of a folder, because readEntries uses its counter directly as
// the entry number.
constexpr int kEntriesRead = 1000;

// An archive of kEntries small files in 100 folders, written once per process,
// plainly and through the engine.
const std::string& archiveFile(bool coded)
{
    static FS::Testing::TemporaryFolder folder;
    static std::string paths[2];
    std::string& path = paths[coded ? 1 : 0];
    // A path already set means the file was made by an earlier call.
    if (!path.empty()) return path;
    path = folder / (coded ? "coded.kvq" : "plain.kvq");
    // Comes before create, which is asked to use the engine for the coded file.
    ZLib::ZLibEngine::registerEngine();
    FNPath* file = FNPath::newFromUtf8(path);
    auto* archive = new FResourceArchive(file);
    archive->create(coded ? FResourceArchive::kUseEngine : 0, nullptr);
    const std::string content(2000, 'x');
    for (int f = 0; f < 100; ++f)
    {
        auto* folderEntry = new FResourceEntry(true);
        folderEntry->setName(String(("folder" + std::to_string(f)).c_str()).text16());
        archive->addChild(archive->getRoot(), folderEntry);
        for (int i = 0; i < kEntries / 100; ++i)
        {
            auto* entry = new FResourceEntry(false);
            entry->setName(String(("entry" + std::to_string(i) + ".wav").c_str()).text16());
            auto* source = new FMemoryStream;
            source->writeRaw(content.data(), int32(content.size()));
            // The data is written first and the entry joins the tree after it; the entry is not
            // released here, as the tree takes it over.
            archive->writeEntryData(source, entry, nullptr);
            source->release();
            archive->addChild(folderEntry, entry);
        }
    }
    // Has to follow the last entry, since it completes the file with the directory of what was
    // added.
    archive->finish();
    archive->release();
    file->release();
    return path;
}

void openArchive(benchmark::State& state)
{
    FNPath* file = FNPath::newFromUtf8(archiveFile(false));
    for (auto _ : state)
    {
        auto* archive = new FResourceArchive(file);
        benchmark::DoNotOptimize(archive->open());
        archive->release();
    }
    file->release();
    // Counts entries and not openings, so the reported rate is directory entries per second.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(openArchive)->Unit(benchmark::kMillisecond);

void readEntries(benchmark::State& state)
{
    FNPath* file = FNPath::newFromUtf8(archiveFile(state.range(0) != 0));
    auto* archive = new FResourceArchive(file);
    // Opened once outside the loop, so that only finding, reading and closing entries is timed.
    archive->open();
    char buffer[4096];
    for (auto _ : state)
        for (int i = 0; i < kEntriesRead; ++i)
        {
            // Entry 257, for example, is "/folder57/entry257.wav". Successive reads go to
            // different folders.
            const std::string name =
                "/folder" + std::to_string(i % 100) + "/entry" + std::to_string(i) + ".wav";
            FPath path(String(name.c_str()).text16());
            FStream* stream = archive->openReadStream(&path, 5);
            // Reads until nothing more comes, so a coded entry is decoded to its end.
            while (stream && stream->readRaw(buffer, sizeof(buffer)) > 0)
            {
            }
            if (stream) archive->closeStream(stream);
        }
    archive->release();
    file->release();
    state.SetItemsProcessed(state.iterations() * kEntriesRead);
}
BENCHMARK(readEntries)->Arg(0)->Arg(1)->ArgNames({"coded"})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace FresourcearchiveBench
} // namespace Quelmarsh
