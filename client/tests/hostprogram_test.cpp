/*
 * Checks the pieces of a command-line host in process, then the built program from outside.
 * Argument lists are parsed into a command, condition text into attribute, operator and value, and
 * the value is typed by its attribute before a filter carries it. Path objects and the receiver of
 * lookup results are fed hand-made data, while the module loader is given paths it must refuse.
 * The last tests run the host binary, or a copy of it in a temporary folder, and compare exit
 * code, standard output and error text.
 */
#include "base/fstring.h"
#include "base/iptr.h"
#include "base/tests/programrun.h"
#include "client/testhost/attributevalue.h"
#include "client/testhost/clientmodule.h"
#include "client/testhost/collectingreceiver.h"
#include "client/testhost/conditionfilter.h"
#include "client/testhost/hostcommands.h"
#include "client/testhost/hostpath.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/iattributerecord.h"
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
    // A relative path is resolved against the current directory, so the expected text can only be
    // built at run time.
    const std::string here = std::filesystem::current_path().string();
    struct Case
    {
        std::vector<std::string> arguments;
        std::string name; // empty: refused
        std::string path;
        std::string argument;
        int32 answer = 1;
        bool verbose = false;
    };
    // Paths come back absolute and tidied: "/music/" loses its last slash, "music/./loops/.."
    // shrinks to "music" because ".." cancels "loops", and the root "/" keeps its slash. Without
    // --answer the answer is 1; 2 and 3 are accepted, 4 is refused, and a missing number is an
    // error instead of a fallback to 1. Conditions and assignments are checked here as well, so an
    // unknown operator such as "like", a tag without "=" or one without an attribute name never
    // becomes a command.
    const std::vector<Case> cases = {
        {{"browse", "/music/"}, "browse", "/music", "", 1},
        {{"browse", "music/./loops/.."}, "browse", here + "/music", "", 1},
        {{"--answer", "2", "state", "/"}, "state", "/", "", 2},
        {{"search", "/m", "FileName contains kick"}, "search", "/m", "FileName contains kick", 1},
        {{"tag", "/m/kick.wav", "MediaRating=4"}, "tag", "/m/kick.wav", "MediaRating=4", 1},
        {{"hold"}, "hold", "", "", 1},
        {{"hold", "/m"}, "", "", "", 1},
        {{"help"}, "help", "", "", 1},
        {{"--help"}, "help", "", "", 1},
        {{"-h"}, "help", "", "", 1},
        {{"help", "browse"}, "", "", "", 1},
        {{"--verbose", "--answer", "3", "state", "/"}, "state", "/", "", 3, true},
        {{"--answer", "3", "--verbose", "state", "/"}, "state", "/", "", 3, true},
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
        // Declared anew for each case, so a message left by an earlier refusal cannot satisfy the
        // check for a later one.
        std::string error;
        const std::optional<HostCommand> command = parseHostCommand(c.arguments, error);
        const std::string shown = testing::PrintToString(c.arguments);
        // A refusal must give both no command and a reason to print. The loop has to go on to the
        // next case here, because the checks below dereference the command.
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
        EXPECT_EQ(c.verbose, command->verbose) << shown;
    }
}

TEST(HostCommandLine, SplitsAConditionIntoAttributeOperatorAndValue)
{
    struct Case
    {
        std::string text;
        bool parses;
        std::string attribute;
        // Rows that do not parse keep kInvalid only as a filler: the loop leaves such a row before
        // it compares any field.
        int32 conditionOperator = ICondition::kInvalid;
        std::string value;
    };
    // The value is everything behind the operator, so "two words" keeps its space, and quotes,
    // percent signs and semicolons have no special meaning. An empty value is refused with or
    // without a space after "=", and so is an empty attribute name.
    const std::vector<Case> cases = {
        {"FileName contains kick", true, "FileName", ICondition::kContains, "kick"},
        {"MediaRating = 4", true, "MediaRating", ICondition::kEqual, "4"},
        {"MediaComment = two words", true, "MediaComment", ICondition::kEqual, "two words"},
        {"FileName = it's 50%_off;", true, "FileName", ICondition::kEqual, "it's 50%_off;"},
        {"MediaRating > 4", false, "", ICondition::kInvalid, ""},
        {"MediaRating =", false, "", ICondition::kInvalid, ""},
        {"MediaRating = ", false, "", ICondition::kInvalid, ""},
        {" = 4", false, "", ICondition::kInvalid, ""},
        {"", false, "", ICondition::kInvalid, ""},
    };
    for (const Case& c : cases)
    {
        // Parsing succeeds or fails as a whole: there is no partly filled condition for a caller
        // to look at.
        const std::optional<ConditionText> condition = parseCondition(c.text);
        ASSERT_EQ(c.parses, condition.has_value()) << c.text;
        if (!condition) continue;
        EXPECT_EQ(c.attribute, condition->attribute) << c.text;
        EXPECT_EQ(c.conditionOperator, condition->conditionOperator) << c.text;
        EXPECT_EQ(c.value, condition->value) << c.text;
    }
}

// A value is typed by its attribute's record: a number is a number only for a numeric
// attribute, and one that does not fit is refused, never compared as a text.
TEST(HostCommandLine, TypesAValueByItsAttributeAndRefusesWhatDoesNotFit)
{
    using namespace QmMedia;
    struct Case
    {
        int32 type;
        std::string text;
        uint16 kind; // FVariant kind of the value, 0 when refused
        std::string problem;
    };
    // Yes/no and depth attributes share the integer kind, while "123" stays a string for a text
    // attribute. Refusals come in two forms. A well-formed number that is too large gets the range
    // message: twenty nines are about 1e20, beyond 64 bits, and 1e999 is beyond a double's limit
    // of about 1.8e308. Text of the wrong form gets "is no value of": a trailing letter, a
    // fraction for an integer, a leading plus sign or "inf". An object attribute accepts no text.
    const std::vector<Case> cases = {
        {kAttributeInteger, "4", FVariant::kInteger, ""},
        {kAttributeInteger, "-12", FVariant::kInteger, ""},
        {kAttributeYesNo, "1", FVariant::kInteger, ""},
        {kAttributeDepth, "2", FVariant::kInteger, ""},
        {kAttributeReal, "4.5", FVariant::kFloat, ""},
        {kAttributeText, "123", FVariant::kString8, ""},
        {kAttributeUrl, "/m/a b.wav", FVariant::kString8, ""},
        {kAttributeInteger, "99999999999999999999", 0,
         "not a number in range for Attr: 99999999999999999999"},
        {kAttributeInteger, "-99999999999999999999", 0,
         "not a number in range for Attr: -99999999999999999999"},
        {kAttributeReal, "1e999", 0, "not a number in range for Attr: 1e999"},
        {kAttributeInteger, "4x", 0, "\"4x\" is no value of Attr"},
        {kAttributeInteger, "4.5", 0, "\"4.5\" is no value of Attr"},
        {kAttributeInteger, "+4", 0, "\"+4\" is no value of Attr"},
        {kAttributeReal, "inf", 0, "\"inf\" is no value of Attr"},
        {kAttributeObject, "x", 0, "\"x\" is no value of Attr"},
    };
    for (const Case& c : cases)
    {
        // Both outputs start fresh for each row, since all three results are compared: a refusal
        // must leave the kind at 0 and fill in the problem, a success must leave the problem
        // empty.
        FVariant value;
        std::string problem;
        const bool typed = attributeValueOf(c.type, "Attr", c.text, value, problem);
        EXPECT_EQ(c.kind != 0, typed) << c.text;
        EXPECT_EQ(c.kind, value.getKind()) << c.text;
        EXPECT_EQ(c.problem, problem) << c.text;
    }

    // The table compares only kinds, so these two check the numbers themselves: the minus sign of
    // -12 and the fraction of 4.5 must survive.
    FVariant number;
    std::string problem;
    ASSERT_TRUE(attributeValueOf(kAttributeInteger, "Attr", "-12", number, problem));
    EXPECT_EQ(-12, number.getInt());
    FVariant real;
    ASSERT_TRUE(attributeValueOf(kAttributeReal, "Attr", "4.5", real, problem));
    EXPECT_EQ(4.5, real.getFloat());
}

// A filter outlives the texts it was made of: it keeps copies.
TEST(HostCommandLine, AConditionFilterKeepsItsOwnCopyOfATextValue)
{
    // Declared outside the inner block so that it outlives both the text and the variant it is
    // created from.
    IPtr<ConditionFilter> filter;
    {
        std::string text = "it's 50%_off;";
        FVariant value;
        std::string problem;
        ASSERT_TRUE(attributeValueOf(QmMedia::kAttributeText, "FileName", text, value, problem));
        filter = owned(ConditionFilter::create("FileName", ICondition::kEqual, value));
        // Overwrites the characters with the same number of x's, so a filter that had kept a
        // pointer to them would not show the original text below.
        text.assign(text.size(), 'x');
    }
    ICondition* condition = filter->getCondition();
    EXPECT_EQ(std::string("FileName"), condition->getAttributeId());
    EXPECT_EQ(ICondition::kEqual, condition->getOperator());
    // Must stop the test on null, because building a std::string from a null pointer is undefined.
    ASSERT_NE(nullptr, condition->getValue().getString8());
    EXPECT_EQ(std::string("it's 50%_off;"), condition->getValue().getString8());
    // A filter made of one condition reports no compound, which is how a reader of the filter can
    // tell the two apart.
    EXPECT_EQ(nullptr, filter->getCompound());
}

TEST(HostCommandLine, NamesEveryScanState)
{
    // The second argument appends the partly-excluded flag after a space. A state without a name
    // is not an error but is printed as its number, so 7 gives "7".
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
        // Whether a path is a folder comes from the kind passed here, not from its spelling:
        // "/music/drums" has no trailing slash and must still read back as a folder.
        auto path = owned(HostPath::fromUtf8(text, kind));
        FNPath* native = nullptr;
        FNPath::fromInterface(native, path);
        ASSERT_NE(nullptr, native) << text;
        String read;
        ASSERT_TRUE(native->getText(read)) << text;
        // The text is compared as bytes with the UTF-8 input, so it has to be converted to UTF-8
        // before text8 is read.
        read.toMultiByte(kCP_Utf8);
        EXPECT_EQ(text, read.text8());
        EXPECT_EQ(kind == HostPath::kFolder, native->isFolder()) << text;
        // This reference is held by a raw pointer, unlike the owned path above, so it is given
        // back by hand.
        native->release();
    }

    auto path = owned(HostPath::fromUtf8("/music/drums/kick.wav", HostPath::kFile));
    // One buffer serves all the calls, so each call must end its text with a zero: "wav" is
    // written over "/music/drums/" and would otherwise compare with the old rest behind it.
    char16 buffer[IPath::kPathBufferUnits] = {};
    ASSERT_EQ(kResultOk, path->getName(buffer));
    EXPECT_EQ(std::u16string(u"kick.wav"), buffer);
    ASSERT_EQ(kResultOk, path->getFolder(buffer));
    EXPECT_EQ(std::u16string(u"/music/drums/"), buffer);
    ASSERT_EQ(kResultOk, path->getExtension(buffer));
    EXPECT_EQ(std::u16string(u"wav"), buffer);
    // Changes the path object itself, so the name, folder and extension have to be read before it.
    // It leaves "/music/drums" without a trailing slash, whereas getFolder returned the same
    // folder with one.
    ASSERT_EQ(kResultOk, path->removeLastName());
    ASSERT_EQ(kResultOk, path->getFullText(buffer));
    EXPECT_EQ(std::u16string(u"/music/drums"), buffer);
    EXPECT_EQ(kInvalidArgument, path->getFullText(nullptr));
}

// A medium over an attribute set whose "FilePath" is given, as the module hands them.
class PathMedium final : public QmMedia::MediumImp
{
public:
    // A null pointer makes a medium with no "FilePath" at all, which differs from one whose path
    // is empty.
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
    // A path may reach the receiver as an object or, as in the next line, as plain text; both
    // forms must end up as the same kind of string.
    const FVariant objectPath(static_cast<FUnknown*>(native->asInterface()));
    const FVariant textPath("/music/kick.wav");

    auto* list = new QmMedia::ListAdapter<QmMedia::IMedium>;
    // Four media go in and two paths come out: the one without a path is skipped, the second
    // kick.wav is dropped as a duplicate, and kick.wav sorts before snare.wav although it was
    // added later.
    for (const FVariant* value : {&objectPath, &textPath, static_cast<const FVariant*>(nullptr), &textPath})
    {
        auto medium = owned(new PathMedium(value));
        list->addItem(medium);
    }
    receiver->addPendingWork();
    EXPECT_TRUE(receiver->hasPendingWork());
    receiver->onResult(list); // takes the list's reference
    // A delivered result does not end the wait, as more may follow. The lookup counts as finished
    // only after the two calls below.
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
    // A relative path is refused with a message of its own, while an absolute one gets as far as
    // loading and fails there.
    EXPECT_FALSE(module.open("Varnhold/obrinet.bundle", nullptr));
    EXPECT_EQ("not an absolute path: Varnhold/obrinet.bundle", module.error());
    EXPECT_FALSE(module.open("/nonexistent/obrinet.bundle", nullptr));
    // Only part of the message is compared, since the text around it may vary with the system's
    // loader.
    EXPECT_NE(std::string::npos, module.error().find("cannot load /nonexistent/obrinet.bundle"))
        << module.error();
    // After failed opens the library must be null, so callers can test for it.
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
    // The specific complaint comes first and the usage follows on the next line, both on standard
    // error.
    EXPECT_NE(std::string::npos, usage.err.find("browse takes 1 argument\nusage: obrinet-host")) << usage.err;

    // The program looks for its module relative to its own place: from bin/obrinet-host it goes up
    // one folder and expects Varnhold/obrinet.bundle there. This temporary folder has none.
    std::filesystem::create_directories(folder / "bin");
    const std::string copy = folder / "bin/obrinet-host";
    std::filesystem::copy_file(QM_OBRINET_HOST, copy);
    // The folder to browse does exist, so the failure can only come from the missing module and
    // not from the folder check.
    const ProgramRun missing =
        runProgram(copy, {"browse", folder.path}, folder / "out.txt", folder / "err.txt");
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.err.find("cannot load " + (folder / "Varnhold/obrinet.bundle")))
        << missing.err;
}

// Asking for help is no usage error: the usage goes to standard output, and no module
// is loaded for it (the copy outside the stage finds none).
TEST(HostProgram, HelpPrintsTheUsageOnStandardOutputAndExitsWithZero)
{
    FS::Testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    const std::string copy = folder / "bin/obrinet-host";
    std::filesystem::copy_file(QM_OBRINET_HOST, copy);
    for (const char* asked : {"help", "--help", "-h"})
    {
        const ProgramRun help = runProgram(copy, {asked}, folder / "out.txt", folder / "err.txt");
        EXPECT_EQ(0, help.exitCode) << asked;
        // Compared with the text hostUsage returns, so a changed usage text needs no change here.
        EXPECT_EQ(hostUsage(), help.out) << asked;
        EXPECT_EQ("", help.err) << asked;
    }
}

// A path that is not a folder is refused before the module is loaded: the copy outside
// the stage, which finds no module, still names the path.
TEST(HostProgram, AFolderCommandOnAMissingFolderOrAFileExitsWithOne)
{
    FS::Testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    const std::string copy = folder / "bin/obrinet-host";
    std::filesystem::copy_file(QM_OBRINET_HOST, copy);
    const std::string missing = folder / "does/not/exist";
    const std::string file = folder / "kick.wav";
    FS::Testing::writeFile(file, "");
    // A path below a file, kick.wav/sub, counts as missing, while the file itself is reported as
    // not a folder. The three commands that take a folder share the check.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"browse", missing}, "no such folder: " + missing},
        {{"state", missing}, "no such folder: " + missing},
        {{"search", missing, "FileName contains kick"}, "no such folder: " + missing},
        {{"browse", file + "/sub"}, "no such folder: " + file + "/sub"},
        {{"browse", file}, "not a folder: " + file},
        {{"state", file}, "not a folder: " + file},
    };
    for (const auto& [arguments, line] : cases)
    {
        const ProgramRun run = runProgram(copy, arguments, folder / "out.txt", folder / "err.txt");
        EXPECT_EQ(1, run.exitCode) << arguments[0] << " " << arguments[1];
        EXPECT_EQ("", run.out);
        // The whole error output is compared, so a further line about the missing module would
        // fail the test.
        EXPECT_EQ("obrinet-host: " + line + "\n", run.err);
    }
}

} // namespace
} // namespace HostProgramTest
} // namespace Quelmarsh::TestHost
