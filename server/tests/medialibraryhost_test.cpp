/*
 * Cases that load the staged module library and use it as a host would, plus two for host-side
 * helpers that need no module. The loading fixture offers the library's component, and the cases
 * ask it for one interface after another, then compare the answers, the shared log and the events
 * the observer noted in call order. Cases that end the library early release it themselves. The
 * last case starts and terminates the media service inside a temporary home.
 */
#include "server/backendaccessors.h"
#include "server/backendcontext.h"
#include "server/clientattributes.h"
#include "server/libtovrinresources.h"
#include "server/localhostclasses.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "base/fvariant.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imedium.h"
#include "media/model/imediumfactory.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"
#include "media/model/server/irpnfilterstack.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/varnholdinstance.h"
#include "server/tests/moduleworld.h"
#include "server/tests/recordingsetup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace MediaLibrary;

// A home of the case's own, nothing loaded.
using PrivateHome = Testing::ModuleWorld;

// The staged module, loaded for each case.
class LoadedModule : public Testing::ModuleWorld
{
protected:
    void SetUp() override
    {
        resources = LibTovrinResources::load(&log, Testing::kStagedServer);
        ASSERT_NE(resources, nullptr);
        component = resources->component();
        // Drops the events noted during loading, so a case compares only those its own calls
        // cause.
        observer.take();
    }
    void TearDown() override
    {
        // Null after a failed load, since TearDown runs even then, and after a case that released
        // the library itself.
        if (resources) resources->release();
    }

    // One reference held for the case. A case that releases it early has to set it to null, or
    // TearDown would release it a second time.
    LibTovrinResources* resources = nullptr;
    FUnknown* component = nullptr;
};

// Flattens a path list to pairs that compare and print easily; a null list gives no items. A path
// whose getKind writes nothing shows as kind -1, and the text buffer starts zeroed, so a missing
// text reads as empty.
std::vector<std::pair<int32, std::string>> kindsAndTexts(QmMedia::ITList<IPath>* paths)
{
    std::vector<std::pair<int32, std::string>> items;
    for (int32 i = 0; paths && i < paths->size(); ++i)
    {
        int32 kind = -1;
        paths->at(i)->getKind(&kind);
        char16 text[IPath::kPathBufferUnits] = {};
        paths->at(i)->getFullText(text);
        String utf8(text);
        utf8.toMultiByte(kCP_Utf8);
        items.emplace_back(kind, utf8.isEmpty() ? "" : utf8.text8());
    }
    return items;
}

TEST_F(LoadedModule, FilterStacksAreNewForEveryRequestAndReachTheBackendsHostClasses)
{
    QmMedia::LocalHostClasses& hostClasses = QmMedia::LocalHostClasses::instance();
    // Starts out non-null, so the null check after the call proves that a failed request clears
    // the output. The later failing requests that pass an output do the same.
    void* object = &hostClasses;
    EXPECT_EQ(hostClasses.createInstance(QmMedia::IRpnFilterStack::iid, &object), kResultFalse)
        << "no set-up record yet";
    EXPECT_EQ(object, nullptr);

    Zentrome::BackendContext context;
    context.createFilterStack = [this] { return queryInterfaceOf<QmMedia::IRpnFilterStack>(component); };
    hostClasses.setBackendContext(&context);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(hostClasses.createInstance(QmMedia::IRpnFilterStack::iid, &first), kResultOk);
    ASSERT_EQ(hostClasses.createInstance(QmMedia::IRpnFilterStack::iid, &second), kResultOk);
    EXPECT_NE(first, second);
    auto* stack = static_cast<QmMedia::IRpnFilterStack*>(first);
    EXPECT_EQ(stack->getFilter(), nullptr);
    stack->pushCondition("MediaType", 0, FVariant("Loop"));
    EXPECT_NE(stack->getFilter(), nullptr) << "a working filter stack of the server's";
    stack->release();
    static_cast<QmMedia::IRpnFilterStack*>(second)->release();

    object = &hostClasses;
    EXPECT_EQ(hostClasses.createInstance(FUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF), &object),
              kResultFalse);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(hostClasses.createInstance(QmMedia::IRpnFilterStack::iid, nullptr), kInvalidArgument);

    context.createFilterStack = [] { return nullptr; };
    object = &hostClasses;
    EXPECT_EQ(hostClasses.createInstance(QmMedia::IRpnFilterStack::iid, &object), kResultFalse);
    EXPECT_EQ(object, nullptr);
    // The context is a local, while the host classes are a shared instance that outlives it, so
    // the pointer is taken back here.
    hostClasses.setBackendContext(nullptr);

    void* face = nullptr;
    ASSERT_EQ(hostClasses.queryInterface(IHostClasses::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IHostClasses*>(&hostClasses));
    static_cast<IHostClasses*>(face)->release();
}

TEST_F(LoadedModule, PathListsAreReadByTheServerKeepingAbsolutePathsOnly)
{
    IPtr<IMediaLibraryPathLists> reader = face<IMediaLibraryPathLists>(component);
    ASSERT_TRUE(reader);
    // A bar separates the entries, and an entry is one kind digit followed by the path.
    // 0/Loops/a.wav and 1/Packs come through. 0rel is relative, 1 has no path, 2/x is left out
    // although its path is absolute, and the closing bar adds no item.
    IPtr<QmMedia::ITList<IPath>> paths = owned(reader->readPathList("0/Loops/a.wav|0rel|1|1/Packs|2/x|"));
    using Items = std::vector<std::pair<int32, std::string>>;
    EXPECT_EQ(kindsAndTexts(paths), (Items{{0, "/Loops/a.wav"}, {1, "/Packs"}}));
}

TEST_F(LoadedModule, SetUpArchivesAndLogLinesReachTheirTargets)
{
    IPtr<QmMedia::IVarnholdSetup> ownSetup = face<QmMedia::IVarnholdSetup>(component);
    ASSERT_TRUE(ownSetup);
    IPtr<FNPath> archive = owned(FNPath::newFromUtf8("/Packs/Drums.qyx"));
    ownSetup->registerArchive(archive->asInterface());
    EXPECT_EQ(face<IMediaLibrarySetupTarget>(component)->takeSetup(ownSetup), kResultOk);
    EXPECT_TRUE(face<IMediaLibraryArchiveTarget>(component)->registerArchive(
        u"/Packs/Drums.qyx", "0123456789ABCDEF0123456789ABCDEF", "qyx", false));

    IPtr<ILogWriter> writer = face<ILogWriter>(component);
    writer->setNextLogger(&log, false, false);
    writer->write(0, "through the library\n");
    EXPECT_EQ(log.takeTexts(), std::vector<std::string>{"through the library\n"});
    // The notes follow the calls: registerArchive on the set-up, takeSetup, registerArchive on the
    // component, setNextLogger. The written line adds no event and arrives in the log instead.
    EXPECT_EQ(observer.take(),
              (std::vector<std::string>{"registerArchive /Packs/Drums.qyx", "setup",
                                        "propagate 0123456789ABCDEF0123456789ABCDEF", "next logger"}));

    // The writer is an interface of the loaded component, so it is let go before the library that
    // carries it.
    writer = nullptr;
    resources->release();
    resources = nullptr;
    EXPECT_EQ(log.references.load(), 1u) << "terminating let the next logger go";
}

// The stand-in library knows audio files by their extension and hands the service a
// registry that makes media of them, over attribute sets the host makes.
TEST_F(LoadedModule, TheLibraryHandsTheServiceARegistryOfAudioFiles)
{
    Zentrome::Testing::RecordingSetup setup;
    ASSERT_EQ(face<IMediaLibrarySetupTarget>(component)->takeSetup(&setup), kResultOk);
    EXPECT_EQ(setup.calls(),
              (std::vector<std::string>{"FileWriteProtect \"Write Protected\" 2 -1 0 0",
                                        "MediaPendingTags \"Pending Tags\" 2 -1 0 0", "setMediaRegistry"}));
    QmMedia::IMediumFactory* registry = setup.registry;
    ASSERT_NE(registry, nullptr);

    std::vector<std::string> types;
    FileTypeInfo info{};
    for (int32 index = 0; index < registry->getFileTypeCount(); ++index)
        if (registry->getFileTypeInfo(index, &info) == kResultOk)
            types.push_back(std::string(info.extension) + "|" + info.name);
    EXPECT_EQ(types, (std::vector<std::string>{"wav|Wave File", "aif|AIFF File", "aiff|AIFF File",
                                               "flac|FLAC File", "mp3|MP3 File", "ogg|Ogg Vorbis File"}));
    EXPECT_EQ(registry->getFileTypeInfo(6, &info), kInvalidArgument);

    const auto mediumFor = [registry](const char8* text)
    {
        IPtr<FNPath> path = owned(FNPath::newFromUtf8(text));
        return owned(registry->createMedium(path->asInterface(), nullptr));
    };
    // Upper case against the registered wav: the extension is matched without regard to case.
    IPtr<QmMedia::IMedium> kick = mediumFor("/Loops/Kick.WAV");
    ASSERT_TRUE(kick);
    FVariant type;
    ASSERT_EQ(kick->getAttributes()->get("MediaType", type), kResultOk);
    EXPECT_STREQ(type.getString8(), "AudioFile");
    EXPECT_FALSE(kick->reservedQuery3()) << "it writes nothing into files";
    EXPECT_FALSE(kick->reservedQuery1());
    // An unknown extension, no extension, and a name that equals an extension but has no dot
    // before it.
    for (const char8* other : {"/Loops/notes.txt", "/Loops/README", "/Loops/wav"})
        EXPECT_FALSE(mediumFor(other)) << other;

    // Once the library is terminated the registry makes no more media.
    resources->release();
    resources = nullptr;
    // Called through the registry pointer taken before the release, which therefore still has to
    // answer. The path is of a kind accepted above, so the null result comes from the termination.
    EXPECT_FALSE(mediumFor("/Loops/Kick.wav"));
}

TEST(ClientAttributes, CarryTheServersSwitchesAndIdentity)
{
    QmMedia::PAttributes* attributes = makeClientAttributes();
    // A row with a text expects a string and its number is not looked at; a row without one
    // expects an integer. Keys are looked up exactly as spelt here, VH_CLIENT_Verion included, so
    // a spelling changed on one side alone fails the case.
    const struct
    {
        const char8* key;
        int64 number;
        const char8* text;
    } expected[] = {
        {"VH_EXTERNAL_DATABASES", 1, nullptr},
        {"VH_EXTERNAL_NETWORK_DATABASES", 1, nullptr},
        {"VH_MONITOR_VOLUMES", 1, nullptr},
        {"VH_LOCAL_DB_SHARED", 0, nullptr},
        {"VH_PERFORM_CONTENT_UPDATE", 1, nullptr},
        {"VH_AD_HOC_ATTRIBUTES", 0, nullptr},
        {"VH_CLIENT_NAME", 0, "Zentrome"},
        {"VH_CLIENT_Verion", 0, "1.3.100"},
        {"VH_CLIENT_BUILD", 0, "79"},
        {"VH_APP_ATTR_ID", 0, "Zentrome"},
    };
    // Matches the number of rows above, so an attribute added without a row fails too.
    EXPECT_EQ(attributes->count(), 10);
    for (const auto& entry : expected)
    {
        FVariant value;
        ASSERT_EQ(attributes->get(entry.key, value), kResultOk) << entry.key;
        if (entry.text)
        {
            ASSERT_EQ(value.getType(), FVariant::kString8) << entry.key;
            EXPECT_STREQ(value.getString8(), entry.text) << entry.key;
        }
        else
        {
            ASSERT_EQ(value.getType(), FVariant::kInteger) << entry.key;
            EXPECT_EQ(value.getInt(), entry.number) << entry.key;
        }
    }
    attributes->release();

    const ApplicationInfo info = makeVersionInfo("Zentrome", "0.1", "1", "Quelmarsh");
    EXPECT_EQ(info.name.compare(String("Zentrome")), 0);
    EXPECT_EQ(info.version.compare(String("0.1")), 0);
    EXPECT_EQ(info.build.compare(String("1")), 0);
    EXPECT_EQ(info.vendor.compare(String("Quelmarsh")), 0);
}

TEST_F(PrivateHome, BackendAccessorsAnswerNothingUntilEnabled)
{
    // Holds only while nothing in the process has enabled the accessors, so these checks come
    // before the enabling call.
    EXPECT_EQ(Zentrome::backendVarnhold(), nullptr);
    EXPECT_EQ(Zentrome::backendVarnholdSetup(), nullptr);
    EXPECT_EQ(Zentrome::backendVarnholdServer(), nullptr);

    Zentrome::enableBackendAccessors();
    QmMedia::IVarnhold* service = Zentrome::backendVarnhold();
    EXPECT_NE(service, nullptr);
    EXPECT_EQ(service, QmMedia::VarnholdInstance::getVarnhold());
    EXPECT_NE(Zentrome::backendVarnholdSetup(), nullptr);
    EXPECT_NE(Zentrome::backendVarnholdServer(), nullptr);
    // Ends the service while the fixture's temporary home still exists; the fixture's members go
    // after the test body.
    QmMedia::VarnholdInstance::terminate();
}

} // namespace
} // namespace Quelmarsh
