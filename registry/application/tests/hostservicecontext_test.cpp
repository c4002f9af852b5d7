/*
 * Checks the host context from outside: which face a query returns, where its names and paths come
 * from, what happens at the buffer's limit and what its class creation answers. Cases about the
 * container, names and classes use the process-wide instance; the path cases build a host of their
 * own, which starts with empty paths. Names pass through the service application, so their case
 * sets contexts there and reads them back through both faces. The UTF-16 copies are shared by the
 * process, so the order of the calls in that case matters.
 */
#include "registry/application/hostservicecontext.h"

#include "base/metaclass.h"
#include "framework/services/standardplugincontext.h"
#include "registry/application/applicationbundle.h"
#include "registry/application/serviceapplication.h"
#include "registry/application/tests/applicationtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace Quelmarsh::MediaRemote
{
namespace
{

using Testing::TemporaryHome;

TEST(HostServiceContext, TheContainerHoldsItAndEveryFaceAnswersTheSameQueries)
{
    HostServiceContext& host = HostServiceContext::instance();
    // The host reaches FUnknown through more than one base, so the cast to a named face decides
    // which address is meant; the comparisons below depend on it.
    FUnknown* first = static_cast<IHostApplicationA*>(&host);
    void* wide = nullptr;
    ASSERT_EQ(host.queryInterface(IHostApplicationW::iid, &wide), kResultOk);
    // A void pointer carries no type: it must go back to the face that was asked for before it can
    // convert to FUnknown.
    FUnknown* second = static_cast<IHostApplicationW*>(wide);
    FUnknown* third = static_cast<IHostClasses*>(&host);

    void* fromContainer = nullptr;
    ASSERT_EQ(StandardPluginContext::InterfaceContainer::instance().queryInterface(IHostApplicationA::iid,
                                                                                   &fromContainer),
              kResultOk);
    EXPECT_EQ(fromContainer, first) << "added to the container while the program started";

    const FUID other{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const struct
    {
        FUID id;
        FUnknown* face;
    } cases[] = {
        {FUnknown::iid, first},
        {IHostApplicationA::iid, first},
        {IHostApplicationW::iid, second},
        {IHostClasses::iid, third},
        {other, nullptr},
    };
    // Three faces times five ids gives fifteen queries. Asking the wide face for FUnknown must
    // still lead to the first face, so a caller can move between faces from wherever it starts.
    for (FUnknown* asked : {first, second, third})
        for (const auto& expected : cases)
        {
            // The start value is not null, so the row that expects null passes when the failed
            // query wrote null itself, not when it left the pointer alone.
            void* object = reinterpret_cast<void*>(1);
            const tresult answer = asked->queryInterface(expected.id, &object);
            EXPECT_EQ(answer, expected.face ? kResultOk : kNoInterface);
            EXPECT_EQ(object, expected.face);
        }
    EXPECT_EQ(first->addRef(), 1u);
    EXPECT_EQ(first->release(), 1u);
}

class NamedContext : public ServiceContext
{
public:
    const char8* getServiceName() override { return "other-service"; }
};

// The wide name is read before a context exists on purpose: that empty answer must not be kept, or
// the name could not become "unknown-service" afterwards.
TEST(HostServiceContext, NamesComeFromTheContextAndTheWideNameKeepsItsFirstAnswer)
{
    HostServiceContext& host = HostServiceContext::instance();
    IHostApplicationW* wide = nullptr;
    host.queryInterface(IHostApplicationW::iid, reinterpret_cast<void**>(&wide));
    EXPECT_EQ(host.getName(), nullptr) << "no context yet";
    EXPECT_EQ(std::u16string(wide->getName()), u"") << "nothing to copy yet";

    // The application takes over the new object's reference, so nothing is released here; setting
    // the second context releases this one.
    ServiceApplication::instance().setContext(new ServiceContext);
    EXPECT_STREQ(host.getName(), "unknown-service");
    EXPECT_STREQ(host.getVersion(), "100");
    EXPECT_STREQ(host.getBuild(), "001");
    EXPECT_EQ(std::u16string(wide->getName()), u"unknown-service");
    EXPECT_EQ(std::u16string(wide->getVersion()), u"100");

    ServiceApplication::instance().setContext(new NamedContext);
    EXPECT_STREQ(host.getName(), "other-service");
    // The narrow name follows the current context while the wide one stays, so the two faces
    // differ after a change of context.
    EXPECT_EQ(std::u16string(wide->getName()), u"unknown-service") << "the first answer stays";
}

TEST(HostServiceContext, ApplicationPathIsTheContentsFolderOfTheStagedBundle)
{
    TemporaryHome home;
    const std::filesystem::path bundle = std::filesystem::path(home.root) / "stage" / "Zentrome";
    std::filesystem::create_directories(bundle / "Contents" / "Linux");
    std::ofstream(bundle / "Contents" / "Linux" / "zentrome") << "program";
    const std::string executable = (bundle / "Contents" / "Linux" / "zentrome").string();

    HostServiceContext host;
    IHostApplicationW* wide = nullptr;
    host.queryInterface(IHostApplicationW::iid, reinterpret_cast<void**>(&wide));
    // Three names up from loose/bin/x/zentrome is "loose", which was never created and so holds no
    // Contents folder.
    locateApplicationBundle(host,
                            (std::filesystem::path(home.root) / "loose" / "bin" / "x" / "zentrome").string());
    // The text put in beforehand shows that the call writes an empty string when no path is known,
    // instead of leaving the buffer as it was.
    char8 narrow[IHostApplicationA::kMaxApplicationPath] = "unchanged";
    EXPECT_EQ(host.getApplicationPath(narrow), kResultOk);
    EXPECT_STREQ(narrow, "") << "no bundle: the path stays empty";

    locateApplicationBundle(host, executable);
    EXPECT_EQ(host.getApplicationPath(narrow), kResultOk);
    EXPECT_EQ(std::string(narrow), (bundle / "Contents").string());
    char16 utf16[IHostApplicationA::kMaxApplicationPath];
    EXPECT_EQ(wide->getApplicationPath(utf16), kResultOk);
    EXPECT_EQ(std::u16string(utf16), std::u16string((bundle / "Contents").u16string()));
    EXPECT_EQ(host.bundlePath(), bundle.string());

    EXPECT_EQ(host.getApplicationPath(nullptr), kResultOk) << "a null buffer is left alone";
    // It starts as a valid pointer, so null afterwards proves that getExtension cleared it while
    // still answering kResultOk.
    FUnknown* extension = static_cast<IHostApplicationA*>(&host);
    EXPECT_EQ(host.getExtension(&extension), kResultOk);
    EXPECT_EQ(extension, nullptr);
}

// The interface fixes the caller's buffer at 1024 units: a longer path is cut, never
// written past it.
TEST(HostServiceContext, PathLongerThanTheBufferIsCutToIt)
{
    HostServiceContext host;
    // The path has 2001 characters. With a buffer of 1024, 1023 of them remain and the last place
    // holds the terminator.
    host.setApplicationPath("/" + std::string(2000, 'a'), "/");
    IHostApplicationW* wide = nullptr;
    host.queryInterface(IHostApplicationW::iid, reinterpret_cast<void**>(&wide));

    // Each guard lies directly behind its buffer, so a terminator written one place too far would
    // turn "guard" into an empty string.
    struct
    {
        char8 narrow[IHostApplicationA::kMaxApplicationPath];
        char8 narrowGuard[8] = "guard";
        char16 wide[IHostApplicationA::kMaxApplicationPath];
        char16 wideGuard[8] = u"guard";
    } buffers;
    host.getApplicationPath(buffers.narrow);
    wide->getApplicationPath(buffers.wide);
    EXPECT_EQ(std::string(buffers.narrow).size(), size_t(IHostApplicationA::kMaxApplicationPath - 1));
    EXPECT_EQ(std::u16string(buffers.wide).size(), size_t(IHostApplicationA::kMaxApplicationPath - 1));
    EXPECT_STREQ(buffers.narrowGuard, "guard");
    EXPECT_EQ(std::u16string(buffers.wideGuard), u"guard");
}

TEST(HostServiceContext, BundleIsTheFolderThreeNamesUpThatHoldsContents)
{
    TemporaryHome home;
    const std::filesystem::path root(home.root);
    std::filesystem::create_directories(root / "Zentrome" / "Contents" / "Linux");
    // This tree is as deep as the first, but its middle folder is not called Contents: depth alone
    // must not make a bundle.
    std::filesystem::create_directories(root / "Plain" / "Other" / "Linux");
    // No zentrome file is created, so the answer rests on the path and the folders. For
    // Zentrome/Contents/Linux/zentrome, dropping three names leaves Zentrome;
    // /Contents/Linux/zentrome leaves just the root, and /x/y has too few names.
    const struct
    {
        std::string executable;
        std::optional<std::string> bundle;
    } cases[] = {
        {(root / "Zentrome/Contents/Linux/zentrome").string(), (root / "Zentrome").string()},
        {(root / "Plain/Other/Linux/zentrome").string(), std::nullopt},
        {"/Contents/Linux/zentrome", std::nullopt},
        {"/x/y", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& expected : cases)
        EXPECT_EQ(applicationBundleOf(expected.executable), expected.bundle) << expected.executable;
}

FUnknown* makeProbe()
{
    return new FObject;
}
constexpr FUID kProbeClass{0x6A1D3E5F, 0x0B2C4D6E, 0x8F9A0B1C, 0x2D3E4F50};
// Built as a static object, so the class is known before the case asks for it; it is given the
// address of the id, which therefore has to be a static object too.
MetaClass probeClass("HostServiceContextProbe", &makeProbe, &kProbeClass);

TEST(HostServiceContext, HostClassesCreateWhatTheClassFactoryKnows)
{
    IHostClasses& classes = HostServiceContext::instance();
    void* made = nullptr;
    ASSERT_EQ(classes.createInstance(kProbeClass, &made), kResultOk);
    ASSERT_NE(made, nullptr);
    // The created object comes with a reference that belongs to the caller.
    static_cast<FUnknown*>(made)->release();

    const FUID unknown{0x01010101, 0x02020202, 0x03030303, 0x04040404};
    EXPECT_EQ(classes.createInstance(unknown, &made), kResultFalse);
    // The pointer still held the released probe, so this also shows that a failed creation
    // overwrites it.
    EXPECT_EQ(made, nullptr);
}

} // namespace
} // namespace Quelmarsh::MediaRemote
