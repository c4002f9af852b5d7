#include "server/backendsetupproxy.h"

#include "media/service/ivarnhold.h"
#include "media/service/varnholdinstance.h"
#include "server/backendaccessors.h"
#include "server/tests/recordingsetup.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Zentrome::BackendImp
{
namespace
{

using Testing::RecordingSetup;

TEST(BackendSetupProxy, ArchivesReachTheLibraryFirstThenTheService)
{
    std::vector<std::string> journal;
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

    EXPECT_EQ(service.references, 2);
    proxy->release();
    EXPECT_EQ(service.references, 1);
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
    proxy->release();
    proxy->release();
}

TEST(BackendSetupProxy, IsMadeOverTheServicesSetUpOnlyBeforeTheAccessorsAreOn)
{
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    std::vector<std::string> journal;
    RecordingSetup library("library", &journal);

    QmMedia::IVarnholdSetup* proxy = makeBackendSetupProxy(&library);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->registerAttribute("ProxyTestAttribute", u"Proxy Test", 1, -1, 0, nullptr), kResultOk);
    EXPECT_NE(QmMedia::VarnholdInstance::getVarnhold()->lookupAttributeRecord("ProxyTestAttribute"), nullptr)
        << "registered with the media service";
    EXPECT_TRUE(journal.empty());
    proxy->release();

    enableBackendAccessors();
    EXPECT_EQ(makeBackendSetupProxy(&library), nullptr);
    QmMedia::VarnholdInstance::terminate();
}

} // namespace
} // namespace Quelmarsh::Zentrome::BackendImp
