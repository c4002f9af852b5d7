#include "base/fstring.h"
#include "base/iptr.h"
#include "base/tests/programrun.h"
#include "client/testhost/clientmodule.h"
#include "client/testhost/collectingreceiver.h"
#include "client/testhost/conditionfilter.h"
#include "client/testhost/hostcommands.h"
#include "client/testhost/hostpath.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/ipathstate.h"
#include "media/model/medialist.h"
#include "media/model/mediumimp.h"
#include "media/model/pattributes.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh::TestHost
{
namespace HostProgramTest
{
namespace
{

using QmMedia::ICondition;
using Quelmarsh::Testing::ProgramRun;
using Quelmarsh::Testing::runProgram;

TEST(HostCommandLine, ParsesEachCommandAndRefusesWhatItCannotRun)
{
    const std::string here = std::filesystem::current_path().string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string name; // empty: refused
        std::string path;
        std::string argument;
        int32 answer = 1;
    };
    const std::vector<Case> cases = {
        {{"browse", "/music/"}, "browse", "/music", "", 1},
        {{"browse", "music/./loops/.."}, "browse", here + "/music", "", 1},
        {{"--answer", "2", "state", "/"}, "state", "/", "", 2},
        {{"search", "/m", "FileName contains kick"}, "search", "/m", "FileName contains kick", 1},
        {{"tag", "/m/kick.wav", "MediaRating=4"}, "tag", "/m/kick.wav", "MediaRating=4", 1},
        {{}, "", "", "", 1},
        {{"play", "/m"}, "", "", "", 1},
        {{"browse"}, "", "", "", 1},
        {{"browse", "/a", "/b"}, "", "", "", 1},
        {{"browse", ""}, "", "", "", 1},
        {{"--answer", "4", "browse", "/m"}, "", "", "", 1},
        {{"--answer", "browse", "/m"}, "", "", "", 1},
        {{"search", "/m", "FileName like kick"}, "", "", "", 1},
        {{"tag", "/m/kick.wav", "MediaRating"}, "", "", "", 1},
        {{"tag", "/m/kick.wav", "=4"}, "", "", "", 1},
    };
    for (const Case& c : cases)
    {
        std::string error;
        const std::optional<HostCommand> command = parseHostCommand(c.arguments, error);
        const std::string shown = testing::PrintToString(c.arguments);
        if (c.name.empty())
        {
            EXPECT_FALSE(command) << shown;
            EXPECT_FALSE(error.empty()) << shown;
            continue;
        }
        ASSERT_TRUE(command) << shown << ": " << error;
        EXPECT_EQ(c.name, command->name) << shown;
        EXPECT_EQ(c.path, command->path) << shown;
        EXPECT_EQ(c.argument, command->argument) << shown;
        EXPECT_EQ(c.answer, command->dialogAnswer) << shown;
    }
}

TEST(HostCommandLine, AConditionTakesWholeNumbersAsIntegersAndTheRestAsText)
{
    struct Case
    {
        std::string text;
        bool parses;
        std::string attribute;
        int32 conditionOperator = ICondition::kInvalid;
        bool integer = false;
        int64 number = 0;
        std::string valueText;
    };
    const std::vector<Case> cases = {
        {"FileName contains kick", true, "FileName", ICondition::kContains, false, 0, "kick"},
        {"MediaRating = 4", true, "MediaRating", ICondition::kEqual, true, 4, ""},
        {"MediaRating = -12", true, "MediaRating", ICondition::kEqual, true, -12, ""},
        {"MediaTempo = 4.5", true, "MediaTempo", ICondition::kEqual, false, 0, "4.5"},
        {"MediaComment = two words", true, "MediaComment", ICondition::kEqual, false, 0, "two words"},
        {"MediaRating = 4x", true, "MediaRating", ICondition::kEqual, false, 0, "4x"},
        {"MediaRating > 4", false, "", ICondition::kInvalid, false, 0, ""},
        {"MediaRating =", false, "", ICondition::kInvalid, false, 0, ""},
        {"MediaRating = ", false, "", ICondition::kInvalid, false, 0, ""},
        {" = 4", false, "", ICondition::kInvalid, false, 0, ""},
        {"", false, "", ICondition::kInvalid, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        auto filter = owned(ConditionFilter::parse(c.text));
        ASSERT_EQ(c.parses, bool(filter)) << c.text;
        if (!filter) continue;
        ICondition* condition = filter->getCondition();
        ASSERT_NE(nullptr, condition);
        EXPECT_EQ(nullptr, filter->getCompound());
        EXPECT_EQ(c.attribute, condition->getAttributeId()) << c.text;
        EXPECT_EQ(c.conditionOperator, condition->getOperator()) << c.text;
        EXPECT_FALSE(condition->isNegated());
        const FVariant& value = condition->getValue();
        if (c.integer)
        {
            EXPECT_TRUE(value.getType() & FVariant::kInteger) << c.text;
            EXPECT_EQ(c.number, value.getInt()) << c.text;
        }
        else
        {
            ASSERT_NE(nullptr, value.getString8()) << c.text;
            EXPECT_EQ(c.valueText, value.getString8()) << c.text;
        }
    }
}

TEST(HostCommandLine, NamesEveryScanState)
{
    EXPECT_EQ("kError", scanStateName(QmMedia::kError, false));
    EXPECT_EQ("kNotScanned", scanStateName(QmMedia::kNotScanned, false));
    EXPECT_EQ("kCompletelyScanned kPartiallyExcludedFlag", scanStateName(QmMedia::kCompletelyScanned, true));
    EXPECT_EQ("kExcluded", scanStateName(QmMedia::kExcluded, false));
    EXPECT_EQ("7", scanStateName(7, false));
}

// The module reads a host's paths through the framework's path classes: text, name,
// folder and kind must come across as the host meant them.
TEST(HostPathObject, ReadsBackThroughTheFrameworksNativePath)
{
    for (const auto& [text, kind] :
         std::vector<std::pair<std::string, int32>>{{"/music/drums/kick.wav", HostPath::kFile},
                                                    {"/music/drums", HostPath::kFolder},
                                                    {"/", HostPath::kFolder}})
    {
        auto path = owned(HostPath::fromUtf8(text, kind));
        FNPath* native = nullptr;
        FNPath::fromInterface(native, path);
        ASSERT_NE(nullptr, native) << text;
        String read;
        ASSERT_TRUE(native->getText(read)) << text;
        read.toMultiByte(kCP_Utf8);
        EXPECT_EQ(text, read.text8());
        EXPECT_EQ(kind == HostPath::kFolder, native->isFolder()) << text;
        native->release();
    }

    auto path = owned(HostPath::fromUtf8("/music/drums/kick.wav", HostPath::kFile));
    char16 buffer[IPath::kPathBufferUnits] = {};
    ASSERT_EQ(kResultOk, path->getName(buffer));
    EXPECT_EQ(std::u16string(u"kick.wav"), buffer);
    ASSERT_EQ(kResultOk, path->getFolder(buffer));
    EXPECT_EQ(std::u16string(u"/music/drums/"), buffer);
    ASSERT_EQ(kResultOk, path->getExtension(buffer));
    EXPECT_EQ(std::u16string(u"wav"), buffer);
    ASSERT_EQ(kResultOk, path->removeLastName());
    ASSERT_EQ(kResultOk, path->getFullText(buffer));
    EXPECT_EQ(std::u16string(u"/music/drums"), buffer);
    EXPECT_EQ(kInvalidArgument, path->getFullText(nullptr));
}

// A medium over an attribute set whose "FilePath" is given, as the module hands them.
class PathMedium final : public QmMedia::MediumImp
{
public:
    explicit PathMedium(const FVariant* filePath)
    {
        auto* set = new QmMedia::PAttributes;
        set->setSetFlags(QmMedia::PAttributes::kShareObjects);
        if (filePath) set->set("FilePath", *filePath, 0);
        attributes = set;
    }
};

TEST(CollectingReceiverTest, KeepsThePathOfEveryMediumSortedAndEndsWithTheLookup)
{
    auto receiver = owned(new CollectingReceiver);
    auto native = owned(FNPath::fromUtf8String("/music/snare.wav", kPathFile));
    const FVariant objectPath(static_cast<FUnknown*>(native->asInterface()));
    const FVariant textPath("/music/kick.wav");

    auto* list = new QmMedia::ListAdapter<QmMedia::IMedium>;
    for (const FVariant* value : {&objectPath, &textPath, static_cast<const FVariant*>(nullptr), &textPath})
    {
        auto medium = owned(new PathMedium(value));
        list->addItem(medium);
    }
    receiver->addPendingWork();
    EXPECT_TRUE(receiver->hasPendingWork());
    receiver->onResult(list); // takes the list's reference
    EXPECT_FALSE(receiver->waitDone(std::chrono::milliseconds(10)));
    receiver->setDone();
    receiver->removePendingWork();
    EXPECT_TRUE(receiver->waitDone(std::chrono::seconds(5)));
    EXPECT_FALSE(receiver->hasPendingWork());
    EXPECT_EQ((std::vector<std::string>{"/music/kick.wav", "/music/snare.wav"}), receiver->paths());
    EXPECT_EQ(0u, receiver->getOwnerId());
}

TEST(ClientModuleTest, OpensOnlyByAbsolutePath)
{
    ClientModule module;
    EXPECT_FALSE(module.open("Varnhold/obrinet.bundle", nullptr));
    EXPECT_EQ("not an absolute path: Varnhold/obrinet.bundle", module.error());
    EXPECT_FALSE(module.open("/nonexistent/obrinet.bundle", nullptr));
    EXPECT_NE(std::string::npos, module.error().find("cannot load /nonexistent/obrinet.bundle"))
        << module.error();
    EXPECT_EQ(nullptr, module.mediaLibrary());
}

// Usage errors and a missing module end the program with 1 before it touches any
// server; a copy of it outside the stage finds no module beside it.
TEST(HostProgram, AUsageErrorOrAMissingModuleExitsWithOne)
{
    FS::Testing::TemporaryFolder folder;
    const ProgramRun usage = runProgram(QM_OBRINET_HOST, {"browse"}, folder / "out.txt", folder / "err.txt");
    EXPECT_EQ(1, usage.exitCode);
    EXPECT_EQ("", usage.out);
    EXPECT_NE(std::string::npos, usage.err.find("browse takes 1 argument\nusage: obrinet-host")) << usage.err;

    std::filesystem::create_directories(folder / "bin");
    const std::string copy = folder / "bin/obrinet-host";
    std::filesystem::copy_file(QM_OBRINET_HOST, copy);
    const ProgramRun missing =
        runProgram(copy, {"browse", folder.path}, folder / "out.txt", folder / "err.txt");
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.err.find("cannot load " + (folder / "Varnhold/obrinet.bundle")))
        << missing.err;
}

} // namespace
} // namespace HostProgramTest
} // namespace Quelmarsh::TestHost
