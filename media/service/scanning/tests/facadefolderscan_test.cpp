#include "media/model/pattributes.h"
#include "media/model/variantvalues.h"
#include "media/service/scanning/tests/folderscanworld.h"
#include "media/service/tests/facadetestfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The folder scan through the host's interface after the host's own start: its content
// start and end, then a synchronous include. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

class FacadeFolderScan : public FacadeTest
{
protected:
    void TearDown() override
    {
        VarnholdInstance::instance()->terminate(false);
        FacadeTest::TearDown();
    }

    Testing::IsolatedWorld world;
    Testing::FedMounts noVolumes;
    // Before the service reads the temporary folder, which is otherwise never shown.
    Testing::FaultyFileAccess files;
    Testing::WavRegistry registry;
};

TEST_F(FacadeFolderScan, AHostStartsIncludesALibraryAndFindsItsMedia)
{
    IVarnhold* varnhold = VarnholdInstance::getVarnhold();
    IVarnholdSetup* setup = VarnholdInstance::getSetup();
    ASSERT_NE(varnhold, nullptr);
    setup->initialize(&recorder);
    auto configuration = owned<IAttributes>(new PAttributes());
    configuration->set("VH_LOCAL_DB_SHARED", FVariant(int64{0}), 0);
    configuration->set("VH_APP_ATTR_ID", FVariant("Varnhold Test"), 0);
    setup->setConfiguration(configuration);
    for (const char8* id : {"MediaType", "FileName", "FileType", "FileScanState"})
        ASSERT_EQ(setup->registerAttribute(id, String(id).text16(), kAttributeText, 0, 0, nullptr),
                  kResultOk);
    for (const char8* id : {"FileSize", "FileDModified", "FileDCreated"})
        ASSERT_EQ(setup->registerAttribute(id, String(id).text16(), kAttributeInteger, 0, 0, nullptr),
                  kResultOk);
    ASSERT_EQ(
        setup->registerAttribute("FileWriteProtect", u"FileWriteProtect", kAttributeYesNo, 0, 0, nullptr),
        kResultOk);
    setup->setMediaRegistry(&registry);
    varnhold->onContentInitStart();
    varnhold->onContentInitEnd();
    ASSERT_TRUE(varnhold->isFactorySetupDone());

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

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
