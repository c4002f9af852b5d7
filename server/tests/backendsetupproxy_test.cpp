#include "server/backendsetupproxy.h"

#include "server/tests/recordingsetup.h"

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

} // namespace
} // namespace Quelmarsh::Zentrome::BackendImp
