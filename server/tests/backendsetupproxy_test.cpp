/*
 * Tests the set-up proxy that stands between the backend and the media service. Registrations go
 * to the service, and archives go to the media library's set-up as well, ahead of the service. The
 * first tests use recording set-ups that write into one shared journal, so the order across both
 * targets can be compared. The later ones run against the real media service, the last of them
 * with the staged module as the library, and they end the service themselves before their home
 * folder goes.
 */
#include "server/backendsetupproxy.h"

#include "framework/filesystem/archives/farchivemanager.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/tests/packs_testsupport.h"
#include "media/service/ivarnhold.h"
#include "media/service/varnholdinstance.h"
#include "server/backendaccessors.h"
#include "server/libtovrinresources.h"
#include "server/tests/moduleworld.h"
#include "server/tests/recordingsetup.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh::Zentrome::BackendImp
{
namespace
{

using Testing::RecordingSetup;

TEST(BackendSetupProxy, ArchivesReachTheLibraryFirstThenTheService)
{
    std::vector<std::string> journal;
    // The service answers kResultFalse so that its answer can be told from the library's when the
    // proxy returns it.
    RecordingSetup service("service", &journal, kResultFalse);
    RecordingSetup library("library", &journal);
    auto* proxy = new VarnholdBackendSetupProxy(&service, &library);

    proxy->registerArchive(nullptr);
    proxy->defineGroup("g", u"Group");
    EXPECT_EQ(proxy->registerAttribute("a", u"A", 1, -1, 0, nullptr), kResultFalse); // the service's answer
    proxy->setSuppressScanningWhenNoClient(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"library: registerArchive", "service: registerArchive",
                                                 "service: defineGroup g Group", "service: a \"A\" 1 -1 0 0",
                                                 "service: suppress on"}));

    // The test's own reference and the one the proxy holds until its release.
    EXPECT_EQ(service.references, 2);
    proxy->release();
    EXPECT_EQ(service.references, 1);
    // The proxy takes no reference on the library's set-up, so that set-up has to outlive the
    // proxy.
    EXPECT_EQ(library.references, 1); // borrowed
}

TEST(BackendSetupProxy, WithoutALibrarySetUpArchivesGoToTheServiceAlone)
{
    std::vector<std::string> journal;
    RecordingSetup service("service", &journal);
    auto* proxy = new VarnholdBackendSetupProxy(&service, nullptr);
    proxy->registerArchive(nullptr);
    EXPECT_EQ(journal, std::vector<std::string>{"service: registerArchive"});

    void* face = nullptr;
    ASSERT_EQ(proxy->queryInterface(QmMedia::IVarnholdSetup::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<QmMedia::IVarnholdSetup*>(proxy));
    // One release for the reference from the query and one for the creation.
    proxy->release();
    proxy->release();
}

TEST(BackendSetupProxy, IsMadeOverTheServicesSetUpOnlyBeforeTheAccessorsAreOn)
{
    // The home is redirected before the media service is touched, so that whatever the service
    // keeps under HOME lands in the temporary folder.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    std::vector<std::string> journal;
    RecordingSetup library("library", &journal);

    QmMedia::IVarnholdSetup* proxy = makeBackendSetupProxy(&library);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->registerAttribute("ProxyTestAttribute", u"Proxy Test", 1, -1, 0, nullptr), kResultOk);
    EXPECT_NE(QmMedia::VarnholdInstance::getVarnhold()->lookupAttributeRecord("ProxyTestAttribute"), nullptr)
        << "registered with the media service";
    // An attribute is the service's business alone; the library hears nothing of it.
    EXPECT_TRUE(journal.empty());
    proxy->release();

    // The order matters to callers: the proxy has to be made before this switch, because
    // afterwards the maker returns null.
    enableBackendAccessors();
    EXPECT_EQ(makeBackendSetupProxy(&library), nullptr);
    QmMedia::VarnholdInstance::terminate();
}

using ProxyOverTheStagedModule = Quelmarsh::Testing::ModuleWorld;

// The proxy the backend makes over the staged module's own set-up and the media service:
// the module hears of the archive while the service has not yet registered it.
TEST_F(ProxyOverTheStagedModule, AnArchiveReachesTheModuleFirstThenTheMediaService)
{
    using QmMedia::Testing::kPackDigits;
    LibTovrinResources* resources = LibTovrinResources::load(&log, Quelmarsh::Testing::kStagedServer);
    ASSERT_NE(resources, nullptr);
    IPtr<QmMedia::IVarnholdSetup> moduleSetup = face<QmMedia::IVarnholdSetup>(resources->component());
    ASSERT_TRUE(moduleSetup);

    QmMedia::registerArchiveFileTypes();
    const std::string source = home / "Drums";
    const std::string pack = home / "Drums.qyxsound";
    std::filesystem::create_directories(source + "/Samples");
    std::filesystem::create_directories(source + "/.quelmarsh");
    Quelmarsh::Testing::writeFile(source + "/Samples/kick.wav", Quelmarsh::Testing::bytePattern(500));
    Quelmarsh::Testing::writeFile(source + "/.quelmarsh/archive_info.xml",
                                  QmMedia::Testing::descriptionXml("3"));
    const Quelmarsh::Testing::Ref<FResourceArchive> archive(
        new FResourceArchive(Quelmarsh::Testing::nativePath(pack).get()));
    // Both files lie in subfolders, so the folder has to be packed recursively for them to get
    // into the archive.
    ASSERT_TRUE(archive->buildFromFolder(Quelmarsh::Testing::nativePath(source, kPathFolder).get(),
                                         FResourceArchive::kRecurse, nullptr));

    // One entry for each archive the module notes, telling whether the archive manager already
    // knew the pack at that moment. The expected single false proves both the order and that the
    // module was told once.
    std::vector<bool> registeredWhenNoted;
    observer.onNote = [&](const std::string& event)
    {
        if (event.starts_with("registerArchive "))
            registeredWhenNoted.push_back(FArchiveManager::instance()->isRegistered(String(kPackDigits)));
    };
    // Empties what the module noted while loading, so that the comparison below sees the proxy's
    // call alone.
    observer.take();
    IPtr<QmMedia::IVarnholdSetup> proxy = owned(makeBackendSetupProxy(moduleSetup.get()));
    ASSERT_TRUE(proxy);
    proxy->registerArchive(Quelmarsh::Testing::nativePath(pack)->asInterface());

    EXPECT_EQ(observer.take(), std::vector<std::string>{"registerArchive " + pack});
    EXPECT_EQ(registeredWhenNoted, std::vector<bool>{false}) << "the module first";
    EXPECT_TRUE(FArchiveManager::instance()->isRegistered(String(kPackDigits))) << "the service second";

    // The function captures a local vector by reference, so it is taken off before the module is
    // unloaded and the vector goes.
    observer.onNote = nullptr;
    // The proxy only borrows the module's set-up, so it goes before the reference that keeps that
    // set-up alive.
    proxy = nullptr;
    moduleSetup = nullptr; // before the module goes
    resources->release();
    QmMedia::VarnholdInstance::terminate();
}

} // namespace
} // namespace Quelmarsh::Zentrome::BackendImp
