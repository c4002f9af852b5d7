#include "media/model/pattributes.h"
#include "media/model/variantvalues.h"
#include "base/fthread.h"
#include "core/referenceimpl.h"
#include "media/service/ifilesysmonitor.h"
#include "media/service/scanning/cachescantrigger.h"
#include "media/service/scanning/tests/folderscanworld.h"
#include "media/service/servicecomponentobservers.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/tests/heldattributes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

// The folder scan through the host's interface after the host's own start: its content
// start and end, then a synchronous include. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using Testing::HeldAttributes;

// When the folder is marked completely scanned, queues an update of the file whose
// attribute set holds the writer.
class HoldWriterAtScanEnd final : public Core::ReferenceImpl<IScanStateObserver>
{
public:
    HoldWriterAtScanEnd(IVarnhold& varnhold, IPath* folder, FPath* file, IAttributes* held)
        : varnhold(varnhold), folder(folder), file(file), held(held)
    {
    }

    void onSetScanState(ITConstList<IPathState>*) override
    {
        if (queued || varnhold.getScanState(folder, nullptr) != kCompletelyScanned) return;
        queued = true;
        VarnholdInstance::getPrivate()->getMediaBase()->updateAttributes(file, held, false);
    }

private:
    IVarnhold& varnhold;
    IPtr<IPath> folder;
    IPtr<FPath> file;
    IPtr<IAttributes> held;
    bool queued = false;
};

class FacadeFolderScan : public FacadeTest
{
protected:
    void TearDown() override
    {
        VarnholdInstance::instance()->terminate(false);
        FacadeTest::TearDown();
    }

    // Sets the service up and starts it as a host does; null when a step fails.
    IVarnhold* startHost(bool monitorVolumes = false)
    {
        IVarnhold* varnhold = VarnholdInstance::getVarnhold();
        IVarnholdSetup* setup = VarnholdInstance::getSetup();
        if (!varnhold) return nullptr;
        setup->initialize(&recorder);
        auto configuration = owned<IAttributes>(new PAttributes());
        configuration->set("VH_LOCAL_DB_SHARED", FVariant(int64{0}), 0);
        configuration->set("VH_APP_ATTR_ID", FVariant("Varnhold Test"), 0);
        configuration->set("VH_MONITOR_VOLUMES", FVariant(int64{monitorVolumes ? 1 : 0}), 0);
        setup->setConfiguration(configuration);
        bool registered = true;
        for (const char8* id : {"MediaType", "FileName", "FileType", "FileScanState"})
            registered &= setup->registerAttribute(id, String(id).text16(), kAttributeText, 0, 0, nullptr) ==
                          kResultOk;
        for (const char8* id : {"FileSize", "FileDModified", "FileDCreated"})
            registered &= setup->registerAttribute(id, String(id).text16(), kAttributeInteger, 0, 0, nullptr) ==
                          kResultOk;
        registered &= setup->registerAttribute("FileWriteProtect", u"FileWriteProtect", kAttributeYesNo, 0, 0,
                                               nullptr) == kResultOk;
        setup->setMediaRegistry(&registry);
        varnhold->onContentInitStart();
        varnhold->onContentInitEnd();
        return registered && varnhold->isFactorySetupDone() ? varnhold : nullptr;
    }

    Testing::IsolatedWorld world;
    Testing::FedMounts noVolumes;
    // A scan trigger of the case's own, kept until the service has ended.
    std::optional<CacheScanTrigger> trigger;
    // Before the service reads the temporary folder, which is otherwise never shown.
    Testing::FaultyFileAccess files;
    Testing::WavRegistry registry;
};

TEST_F(FacadeFolderScan, AHostStartsIncludesALibraryAndFindsItsMedia)
{
    IVarnhold* varnhold = startHost();
    ASSERT_NE(varnhold, nullptr);

    const std::string library = world.root.path + "/tree/Library";
    std::filesystem::create_directories(library + "/Kit");
    std::ofstream(library + "/Kit/Loop.wav") << "";
    std::ofstream(library + "/Notes.txt") << "";
    IPtr<IPath> path = Testing::folderPath(library);
    EXPECT_EQ(varnhold->getScanState(path, nullptr), kExcluded);

    varnhold->include(path, false, false, true, false, false, false);
    EXPECT_EQ(varnhold->getScanState(path, nullptr), kCompletelyScanned);
    EXPECT_EQ(varnhold->getScanState(Testing::folderPath(library + "/Kit"), nullptr), kCompletelyScanned);
    ASSERT_TRUE(
        Testing::writerBecomesIdle(VarnholdInstance::getPrivate()->getMediaBase(), std::chrono::seconds(30)));

    IPtr<FNPath> loopPath = owned(FNPath::newFromUtf8(library + "/Kit/Loop.wav"));
    IPtr<IMedium> loop = owned(varnhold->lookupMedium(loopPath->asInterface()));
    ASSERT_TRUE(loop);
    EXPECT_EQ(pathTextUtf8(getMediumPath(loop)), library + "/Kit/Loop.wav");
    IPtr<FNPath> notesPath = owned(FNPath::newFromUtf8(library + "/Notes.txt"));
    EXPECT_FALSE(owned(varnhold->lookupMedium(notesPath->asInterface())))
        << "not a file type of the registry";
}

TEST_F(FacadeFolderScan, ASynchronousIncludeReturnsOnceTheWriterHasCommittedEverything)
{
    IVarnhold* varnhold = startHost();
    ASSERT_NE(varnhold, nullptr);
    const std::string library = world.root.path + "/tree/Library";
    for (const char* kit : {"Kit A", "Kit B"})
    {
        std::filesystem::create_directories(library + "/" + kit);
        for (const char* file : {"/Kick.wav", "/Snare.wav"})
            std::ofstream(library + "/" + kit + file) << "";
    }
    IPtr<IPath> path = Testing::folderPath(library);
    IPtr<FNPath> kick = owned(FNPath::newFromUtf8(library + "/Kit B/Kick.wav"));

    // The writer is held by the last item of the scan; a pause of the include lets it go.
    auto held = owned(new HeldAttributes);
    held->set("FileType", FVariant("held"), 0);
    bool letGoByThePause = false;
    trigger.emplace(
        [&]
        {
            if (!letGoByThePause && held->isEntered()) letGoByThePause = held->letGoNow();
            Base::Thread::sleepMs(1);
        });
    ScanStates* states = VarnholdInstance::getPrivate()->getScanStates();
    ASSERT_NE(states, nullptr);
    states->setScanTrigger(&*trigger);
    auto holder = owned(new HoldWriterAtScanEnd(*varnhold, path, kick, held));
    states->addObserver(holder);

    varnhold->include(path, false, false, true, false, false, false);
    states->removeObserver(holder);
    const bool wasHeld = held->letGoNow();

    EXPECT_TRUE(letGoByThePause) << "the include waited for the held writer";
    EXPECT_FALSE(wasHeld);
    EXPECT_EQ(VarnholdInstance::getPrivate()->getMediaBase()->writerQueueCount(), 0);
    for (const char* kit : {"Kit A", "Kit B"})
        for (const char* file : {"/Kick.wav", "/Snare.wav"})
        {
            IPtr<FNPath> stored = owned(FNPath::newFromUtf8(library + "/" + kit + file));
            EXPECT_TRUE(owned(varnhold->lookupMedium(stored->asInterface()))) << kit << file;
        }
    IPtr<IMedium> updated = owned(varnhold->lookupMedium(kick->asInterface()));
    ASSERT_TRUE(updated);
    FVariant type;
    String text;
    ASSERT_EQ(updated->getAttributes()->get("FileType", type), kResultOk);
    ASSERT_TRUE(variantToString(text, type));
    text.toMultiByte(65001);
    EXPECT_STREQ(text.text8(), "held") << "the held update was committed";
}

// Changes made while no watch followed the folder (the server was not running, or its
// watch had ended) come to light at the next include, by the folders' modification dates.
// The watch of the volume that holds the folder does not count: on a server it starts
// with the server, after the changes made while none ran.
TEST_F(FacadeFolderScan, AnIncludeThatStartsFollowingAFolderFindsWhatChangedMeanwhile)
{
    noVolumes.mount({world.root.path});
    IVarnhold* varnhold = startHost(true);
    ASSERT_NE(varnhold, nullptr);
    const std::string library = world.root.path + "/tree/Library";
    std::filesystem::create_directories(library + "/Kit");
    for (const char* name : {"/Kit/Loop.wav", "/Kit/Gone.wav", "/Top.wav"})
        std::ofstream(library + name) << "";
    // Dates in whole seconds: the changes below must fall into another one.
    const auto yesterday = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* folder : {"", "/Kit"})
        std::filesystem::last_write_time(library + folder, yesterday);
    IPtr<IPath> path = Testing::folderPath(library);
    varnhold->include(path, false, false, true, false, false, false);
    ASSERT_EQ(varnhold->getScanState(path, nullptr), kCompletelyScanned);
    MediaBase* base = VarnholdInstance::getPrivate()->getMediaBase();
    ASSERT_TRUE(Testing::writerBecomesIdle(base, std::chrono::seconds(30)));
    const auto stored = [&](const std::string& name)
    {
        IPtr<FNPath> file = owned(FNPath::newFromUtf8(library + name));
        return bool(owned(varnhold->lookupMedium(file->asInterface())));
    };
    ASSERT_TRUE(stored("/Kit/Gone.wav"));

    // The watch ends, as with the server that made it; the disk changes meanwhile.
    IFileSysMonitor* observer = varnhold->getFileSysObserver();
    ASSERT_NE(observer, nullptr);
    observer->unWatchPath(path);
    std::filesystem::remove(library + "/Kit/Gone.wav");
    std::filesystem::create_directories(library + "/Kit/New Folder");
    for (const char* name : {"/Kit/Added.wav", "/Kit/New Folder/Inside.wav"})
        std::ofstream(library + name) << "";

    varnhold->include(path, false, false, true, false, false, false);
    ASSERT_TRUE(Testing::writerBecomesIdle(base, std::chrono::seconds(30)));
    EXPECT_FALSE(stored("/Kit/Gone.wav"));
    EXPECT_TRUE(stored("/Kit/Added.wav"));
    EXPECT_TRUE(stored("/Kit/New Folder/Inside.wav"));
    EXPECT_TRUE(stored("/Kit/Loop.wav"));
    EXPECT_TRUE(stored("/Top.wav"));
    EXPECT_EQ(varnhold->getScanState(path, nullptr), kCompletelyScanned);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
