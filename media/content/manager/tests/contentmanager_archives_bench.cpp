/*
 * Measures two costly jobs of the content manager: indexing the pictures of a large pack, and
 * storing and restoring a long list of libraries. The first benchmark builds a real pack on disk,
 * opens it, registers it with the archive manager and then times registerContentPictures alone.
 * The second fills a manager with records that have no pack and times the round trip through an
 * attribute list. Set-up and clean-up stand outside the timed loops, and objects are reference
 * counted, so each benchmark releases what it creates.
 */
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace ContentmanagerArchivesBench
{
namespace
{

const FUID kBenchPackId(0x0BE0C401, 0x10000001, 0x20000002, 0x30000003);

void writeText(const std::string& file, const std::string& text)
{
    // An output stream does not create missing folders, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A pack whose ".pictures" folder holds 100 folders of 100 pictures, every tenth with a
// time-stamp file and a scaled variant beside it.
FNPath* buildPicturePack(const FS::Testing::TemporaryFolder& folder)
{
    const std::string source = folder / "pictures.src";
    auto* info = new ArchiveInfo;
    info->setUID(kBenchPackId);
    info->set(ArchiveInfo::kArchiveInfoVersion, String("8"));
    info->set(ArchiveInfo::kVersion, String("1.0.0"));
    info->set(ArchiveInfo::kShortName, String("Pictures"));
    info->set(ArchiveInfo::kLongName, String("Pictures"));
    info->set(ArchiveInfo::kCreationDateTime, String("2020-01-01 00:00:00"));
    // The archive information is written to memory first, so that writeText can store it as an
    // ordinary file in the source folder before the pack is built from it.
    auto* stream = new FMemoryStream;
    info->writeOwnXml(stream);
    writeText(source + "/.quelmarsh/archive_info.xml",
              std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize())));
    stream->release();
    info->release();
    // This gives 10 000 pictures, and 1 000 time-stamp files and 1 000 scaled variants beside
    // them, 12 000 files in all.
    for (int group = 0; group < 100; ++group)
        for (int picture = 0; picture < 100; ++picture)
        {
            const std::string name =
                source + "/.pictures/Group " + std::to_string(group) + "/Picture " + std::to_string(picture);
            writeText(name + ".png", "png");
            // Pictures 0, 10, 20 and so on up to 90 of each group go on to get the two extra
            // files.
            if (picture % 10 != 0) continue;
            writeText(name + ".timestamp", "2\n");
            writeText(name + "_2.00x.png", "png");
        }
    FNPath* from = FNPath::newFolderFromUtf8(source);
    FNPath* pack = FNPath::newFromUtf8(folder / "pictures.qyxsound");
    auto* archive = new FResourceArchive(pack);
    archive->buildFromFolder(from, FResourceArchive::kRecurse, nullptr);
    archive->release();
    from->release();
    // The path goes to the caller with its reference, and the caller has to release it.
    return pack;
}

void BM_RegisterContentPictures(benchmark::State& state)
{
    FS::Testing::TemporaryFolder folder;
    // The file types are registered before Content::create is asked to open a file by its path.
    registerArchiveFileTypes();
    FNPath* file = buildPicturePack(folder);
    Content* content = Content::create(file);
    file->release();
    if (!content)
    {
        // Returning here keeps the null content out of the calls below; the benchmark is reported
        // as failed rather than timed.
        state.SkipWithError("the picture pack did not open");
        return;
    }
    // The archive is registered by hand because registerContentPictures is called directly below,
    // not through registerContentArchive.
    FArchiveManager::instance()->registerArchive(content->getPack(), content->scheme(),
                                                 contentIdText(*content));
    auto* manager = new ContentManager;
    for (auto _ : state)
    {
        // Each pass starts from an empty index, so it measures inserting the pictures and not
        // meeting them again.
        manager->getContentPictures().clear();
        manager->registerContentPictures(content);
    }
    // Shows the size of the index after the last pass, which tells whether the pack was really
    // read.
    state.counters["pictures"] = double(manager->getContentPictures().entries().size());
    manager->release();
    FArchiveManager::instance()->unregisterArchive(content->scheme(), contentIdText(*content), true);
    content->release();
}
BENCHMARK(BM_RegisterContentPictures)->Unit(benchmark::kMillisecond);

// A manager with 1 000 available libraries, written and read back through an
// attribute list.
void BM_StoreAndRestoreLibraries(benchmark::State& state)
{
    auto* manager = new ContentManager;
    for (uint32 i = 0; i < 1000; ++i)
    {
        auto* content = new Content;
        content->getPath()->setText(
            String(("/Content/Library " + std::to_string(i) + ".qyxsound").c_str()).text16(), kPathFile);
        // The product wraps at 32 bits, which is well defined for unsigned values. The multiplier
        // is odd, so different indexes give different first words: 0 gives 1, and 1 gives
        // 2654435762.
        content->setUID(FUID(i * 2654435761u + 1, i, ~i, 0x5EED0000 | i));
        content->set(ArchiveInfo::kVersion, String("2.1.0"));
        content->set(ArchiveInfo::kLongName, String("Bench Library"));
        // The map takes over the reference from new, so there is no release here.
        manager->getQyxSoundLibraries().insert(content);
    }
    for (auto _ : state)
    {
        // The list and the second manager are made anew in each pass, so their creation and
        // release are part of the time.
        auto* attributes = new FAttributes;
        manager->storeAttributes(attributes);
        auto* restored = new ContentManager;
        restored->restoreAttributes(attributes);
        // Using the size keeps the compiler from dropping the restore as work without a result.
        benchmark::DoNotOptimize(restored->getRestoredLibraries().size());
        restored->release();
        attributes->release();
    }
    manager->release();
}
BENCHMARK(BM_StoreAndRestoreLibraries)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ContentmanagerArchivesBench
} // namespace Quelmarsh::QmMedia
