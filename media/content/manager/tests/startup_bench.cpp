/*
 * Measures how long the content manager takes to start with 1 000 packs on disk, once with no
 * saved state and once with the state of an earlier run. BenchMachine sets up temporary folders,
 * flags, a recording service and the packs, then starts and releases the process-wide manager as
 * often as the benchmark asks. Both benchmarks also report how many packs were open after the
 * start, which shows whether the saved state spared the opening.
 */
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/content.h"
#include "media/content/manager/backendvarnhold.h"
#include "media/content/manager/contentmanager.h"
#include "media/content/manager/contentmanagerstate.h"
#include "media/content/manager/tests/recordingvarnhold.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace StartupBench
{
namespace
{

namespace fs = std::filesystem;

constexpr int kPackCount = 1000;

// A machine of its own with the server's flags and 1 000 packs below the user's
// support folder, each its own library.
class BenchMachine
{
public:
    // The environment variable needs the preferences folder, so preferences must stay declared
    // before machine.
    BenchMachine() : machine("QUELMARSH_SYSTEM_DATA", preferences.folder / "machine")
    {
        gAutoIgnore = gCheckRejectedLibraries = gOpenArchivesLazily = gAcceptAllContentFiles = true;
        gOnlyRegisteredContent = gRegisterContentPictures = false;
        registerArchiveFileTypes();
        // Folders looked up before the environment was changed must not be reused, so they are
        // forgotten before the packs and the manager come into play.
        SystemFolders::forgetForTests();
        setBackendVarnhold(&service);
        for (uint32 i = 0; i < kPackCount; ++i)
            writePack(i);
    }
    ~BenchMachine()
    {
        // The manager goes first, while the service it talks to is still installed; service itself
        // is a member and dies only after this body.
        ContentManager::releaseInstance(false);
        setBackendVarnhold(nullptr);
        FArchiveManager::releaseInstance();
        SystemFolders::forgetForTests();
    }

    // Starts a manager and lets it go again; answers the number of open packs.
    int32 startAndStop()
    {
        // The first call after a release makes a new manager and runs the whole start-up. That is
        // why both singletons are released again below; otherwise the next iteration would only
        // fetch a pointer.
        ContentManager* manager = ContentManager::instance();
        int32 open = 0;
        for (const auto& [id, content] : manager->getQyxSoundLibraries())
            open += content->isPackOpen() ? 1 : 0;
        ContentManager::releaseInstance(false);
        FArchiveManager::releaseInstance();
        return open;
    }
    void saveOnce()
    {
        ContentManager::instance()->save();
        ContentManager::releaseInstance(false);
        FArchiveManager::releaseInstance();
    }
    void forgetSavedState()
    {
        std::error_code ignored;
        // If the folder cannot be read, the error goes into the code and the loop has no entries.
        // rfind from position 0 is a prefix test, so only names beginning with "ContentManager"
        // are removed.
        for (const auto& entry : fs::directory_iterator(preferences.prefs(""), ignored))
            if (entry.path().filename().string().rfind("ContentManager", 0) == 0) fs::remove(entry.path());
        fs::remove_all(preferences.prefs("varnLog"));
    }

private:
    void writePack(uint32 index)
    {
        const std::string name = "Library " + std::to_string(index);
        const std::string source = preferences.folder / ("sources/" + name);
        auto* info = new ArchiveInfo;
        // The second word is the index itself, so no two packs share an identity and none is
        // dropped as a duplicate. The first word wraps modulo 2^32, which is defined for uint32.
        // Index 999 ends in 0x5EED03E7.
        info->setUID(FUID(index * 2654435761u + 1, index, ~index, 0x5EED0000 | index));
        info->set(ArchiveInfo::kArchiveInfoVersion, String("6"));
        info->set(ArchiveInfo::kVersion, String("1.0.0"));
        info->set(ArchiveInfo::kShortName, String(name.c_str()));
        info->set(ArchiveInfo::kLongName, String(name.c_str()));
        auto* stream = new FMemoryStream;
        info->writeOwnXml(stream);
        fs::create_directories(source + "/.quelmarsh");
        // The temporary stream closes at the end of the statement, so the description is complete
        // on disk before buildFromFolder reads it.
        std::ofstream(source + "/.quelmarsh/archive_info.xml", std::ios::binary)
            << std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
        std::ofstream(source + "/kick.wav", std::ios::binary) << std::string(2000, 'k');
        stream->release();
        info->release();
        fs::create_directories(preferences.folder / "data/Qyx Sound Bench");
        FNPath* from = FNPath::newFolderFromUtf8(source);
        FNPath* pack =
            FNPath::newFromUtf8(preferences.folder / ("data/Qyx Sound Bench/" + name + ".qyxsound"));
        auto* archive = new FResourceArchive(pack);
        archive->buildFromFolder(from, FResourceArchive::kRecurse, nullptr);
        archive->release();
        pack->release();
        from->release();
    }

    Quelmarsh::Testing::ScopedPreferences preferences;
    FS::Testing::ScopedEnvironment machine;
    Testing::RecordingVarnhold service;
};

void BM_StartupFirstRun(benchmark::State& state)
{
    BenchMachine machine;
    int32 open = 0;
    for (auto _ : state)
    {
        // Deleting the saved state is preparation and is kept out of the measured time, but it has
        // to happen in every iteration, as the start is to find nothing stored.
        state.PauseTiming();
        machine.forgetSavedState();
        state.ResumeTiming();
        open = machine.startAndStop();
    }
    state.counters["opened"] = double(open);
}
BENCHMARK(BM_StartupFirstRun)->Unit(benchmark::kMillisecond);

// Nothing changed since the saved state: no pack is opened.
void BM_StartupUnchangedRun(benchmark::State& state)
{
    BenchMachine machine;
    // One full start and save before the loop, outside the timing; the iterations then all begin
    // from this stored state.
    machine.saveOnce();
    int32 open = 0;
    for (auto _ : state)
        open = machine.startAndStop();
    state.counters["opened"] = double(open);
}
BENCHMARK(BM_StartupUnchangedRun)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace StartupBench
} // namespace Quelmarsh::QmMedia
