/*
 * Measures three costs of archive handling: opening a thousand small packs as records, listing a
 * folder of ten thousand entries, and updating a pack of a thousand files. The benchmarks write a
 * source folder, turn it into packs with buildPack and time just the work inside the state loop.
 * BenchFolder has to come first in a benchmark, because it redirects the cache folders and
 * registers the archive file types before a pack is built or opened.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/streams/compression/zlibengine.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/archiveinfo.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace ContentBench
{
namespace
{

using FS::Testing::ScopedEnvironment;
using FS::Testing::TemporaryFolder;

void writeFile(const std::string& path, const std::string& content)
{
    // An output stream does not create missing folders, so they are made first; folders that exist
    // already are no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string descriptionXml()
{
    auto* info = ArchiveInfo::createDefault();
    info->set(ArchiveInfo::kShortName, String("Bench"));
    info->set(ArchiveInfo::kLongName, String("Bench"));
    auto* stream = new FMemoryStream;
    info->writeOwnXml(stream);
    // The length comes from the stream, so the text needs no terminating zero, and the copy is
    // made before the stream is released.
    std::string xml(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
    stream->release();
    info->release();
    return xml;
}

// Packs the source folder into the archive file.
bool buildPack(const std::string& source, const std::string& archive, int32 flags = 0)
{
    FNPath* from = FNPath::newFolderFromUtf8(source);
    FNPath* to = FNPath::newFromUtf8(archive);
    auto* writer = new FResourceArchive(to);
    // The result is held until the three objects are released, so success and failure clean up
    // alike. The flags add to kRecurse: 0 builds without the engine, kUseEngine with it.
    const bool built = writer->buildFromFolder(from, FResourceArchive::kRecurse | flags, nullptr);
    writer->release();
    to->release();
    from->release();
    return built;
}

// The archive caches stay inside the temporary folder.
struct BenchFolder
{
    BenchFolder() : runtime("XDG_RUNTIME_DIR", folder / "run"), temporary("TMPDIR", folder / "run")
    {
        std::filesystem::create_directories(folder / "run");
        // The archive caches need a base only their owner reaches.
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
        registerArchiveFileTypes();
    }

    // Must stay the first member. Members are initialised in the order of their declaration, and
    // both environment values are built from this folder; on destruction they go before it.
    TemporaryFolder folder;
    ScopedEnvironment runtime;
    ScopedEnvironment temporary;
};

void BM_CreateRecordsOfSmallPacks(benchmark::State& state)
{
    BenchFolder bench;
    const std::string xml = descriptionXml();
    writeFile(bench.folder / "src/.quelmarsh/archive_info.xml", xml);
    writeFile(bench.folder / "src/kick.wav", std::string(256, 'k'));
    constexpr int kPacks = 1000;
    for (int i = 0; i < kPacks; ++i)
        if (!buildPack(bench.folder / "src", bench.folder / ("p" + std::to_string(i) + ".qyxsound")))
            return state.SkipWithError("the packs could not be built");
    for (auto _ : state)
        for (int i = 0; i < kPacks; ++i)
        {
            // Making the path and releasing the record fall within the measured time, so a round
            // covers the whole life of a thousand records, one after the other.
            FNPath* path = FNPath::newFromUtf8(bench.folder / ("p" + std::to_string(i) + ".qyxsound"));
            if (Content* record = Content::create(path))
                record->release();
            else
                state.SkipWithError("a pack did not open");
            path->release();
        }
    // A round counts as 1000 items, which makes the reported rate one of records and not of
    // rounds.
    state.SetItemsProcessed(state.iterations() * kPacks);
}
BENCHMARK(BM_CreateRecordsOfSmallPacks)->Unit(benchmark::kMillisecond);

void BM_IterateAFolderOfTenThousandEntries(benchmark::State& state)
{
    BenchFolder bench;
    writeFile(bench.folder / "src/.quelmarsh/archive_info.xml", descriptionXml());
    constexpr int kEntries = 10000;
    // Every tenth name begins with a dot: 0 gives .s0, 1 gives s1, 10 gives .s10. That makes 1000
    // of the 10000 entries invisible ones, which the iterator has to pass over by default.
    for (int i = 0; i < kEntries; ++i)
        writeFile(bench.folder /
                      ("src/Samples/" + std::string(i % 10 == 0 ? "." : "") + "s" + std::to_string(i)),
                  "x");
    if (!buildPack(bench.folder / "src", bench.folder / "big.qyxsound"))
        return state.SkipWithError("the pack could not be built");
    FNPath* path = FNPath::newFromUtf8(bench.folder / "big.qyxsound");
    auto* pack = new ContentPack(path);
    path->release();
    if (!pack->open()) return state.SkipWithError("the pack did not open");
    auto* samples = new FPath(u"/Samples", kPathFolder);
    for (auto _ : state)
    {
        // An iterator is used up by one walk, so each round makes a new one. It may be null; the
        // count then stays 0 and is reported like an empty folder.
        FFileIterator* items = pack->createIterator(samples, false, true);
        int count = 0;
        while (items && items->next())
            ++count;
        if (items) items->release();
        if (count == 0) state.SkipWithError("the folder listed nothing");
    }
    // Counts the entries in the folder, the invisible ones included, and not the items that next
    // returned.
    state.SetItemsProcessed(state.iterations() * kEntries);
    samples->release();
    pack->release();
}
BENCHMARK(BM_IterateAFolderOfTenThousandEntries)->Unit(benchmark::kMillisecond);

// Rebuilds a pack of 1 000 files of 100 KB through the engine from a folder where no
// file changed (argument 0: every entry is copied raw) or every file changed (1: every
// file is compared and compressed again).
void BM_UpdateAPackOfAThousandFiles(benchmark::State& state)
{
    BenchFolder bench;
    // The engine has to be registered before buildPack is called with kUseEngine below.
    if (!ZLib::ZLibEngine::registerEngine()) return state.SkipWithError("no engine");
    const bool changed = state.range(0) != 0;
    const std::string xml = descriptionXml();
    writeFile(bench.folder / "old/.quelmarsh/archive_info.xml", xml);
    writeFile(bench.folder / "new/.quelmarsh/archive_info.xml", xml);
    constexpr int kFiles = 1000;
    constexpr size_t kFileSize = 100 * 1000;
    std::string content(kFileSize, '\0');
    // Fills the text with letters in a pattern that shifts by one every 251 bytes. Index 1 gives
    // 7, an h; index 251 gives 1757 + 1 = 1758, and 1758 % 26 = 16, a q.
    for (size_t i = 0; i < kFileSize; ++i)
        content[i] = char('a' + (i * 7 + i / 251) % 26);
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = "/Samples/s" + std::to_string(i) + ".wav";
        content[0] = char('a' + i % 26);
        writeFile(bench.folder / ("old" + name), content);
        std::string now = content;
        // Flips one bit in the middle, at index 50000, where the f becomes a g. The size stays the
        // same, so a difference in length cannot give the change away.
        if (changed) now[kFileSize / 2] ^= 1;
        writeFile(bench.folder / ("new" + name), now);
    }
    if (!buildPack(bench.folder / "old", bench.folder / "old.qyxsound", FResourceArchive::kUseEngine))
        return state.SkipWithError("the pack could not be built");

    FNPath* path = FNPath::newFromUtf8(bench.folder / "old.qyxsound");
    auto* pack = new ContentPack(path);
    path->release();
    auto* context = new FObject;
    pack->setMetadataContext(context);
    FNPath* source = FNPath::newFolderFromUtf8(bench.folder / "new");
    FNPath* target = FNPath::newFromUtf8(bench.folder / "new.qyxsound");
    if (!pack->open()) state.SkipWithError("the pack did not open");
    // The target is a different file from the open pack, so every round starts from the same old
    // content.
    for (auto _ : state)
        if (!pack->update(source, target, nullptr)) state.SkipWithError("the update failed");
    // Counts the unpacked size of the source, 100000000 bytes a round, for both arguments, so
    // their rates can be compared directly.
    state.SetBytesProcessed(state.iterations() * int64(kFiles * kFileSize));
    target->release();
    source->release();
    context->release();
    pack->release();
}
BENCHMARK(BM_UpdateAPackOfAThousandFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ContentBench
} // namespace Quelmarsh::QmMedia
