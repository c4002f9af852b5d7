/*
 * Checks how a patch document is turned into filters and handler calls. A RecordingRun wires a
 * MediaPatchProcessor to handlers that append a line to calls, and to a factory whose stacks write
 * down the steps pushed on them instead of evaluating anything. The filter text reaches the update
 * handler through RecordedFilter, so a single string shows which filter an update was given and
 * how it was built. One test near the end uses the real filter stack instead, to show that the
 * filters built also match. The last test covers the letters that stand for value flags.
 */
#include "media/content/documents/mediapatchprocessor.h"

#include "base/codepage.h"
#include "base/funknownimpl.h"
#include "base/fvariant.h"
#include "media/content/documents/mediametaconfigparser.h"
#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/valueflagletters.h"
#include "media/model/io/ifilter.h"
#include "media/model/pattributes.h"
#include "media/model/server/rpnfilterstack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::DocumentStream;
using Testing::storedText8;
using PairMap = MediaPatchProcessor::PairMap;

// Stands for the filter a recording stack built: it only names the steps pushed.
class RecordedFilter : public FUnknownImpl::ImplementsImpl<IFilter>
{
public:
    explicit RecordedFilter(std::string steps) : steps(std::move(steps)) {}

    // These answers only complete the interface; the recording tests read steps and do not match
    // anything.
    bool match(IAttributes*) override { return false; }
    bool isEmpty() override { return false; }
    ICondition* getCondition() override { return nullptr; }
    ICompoundFilter* getCompound() override { return nullptr; }

    const std::string steps;
};

// A filter stack that records its steps; its filter names every step pushed on it,
// and it has none before the first condition.
class RecordingStack : public FUnknownImpl::ImplementsImpl<IRpnFilterStack>
{
public:
    explicit RecordingStack(int32 number) : number(number) {}

    // The prefix "8:" or "16:" tells which kind of text arrived, which the characters alone would
    // not show. A value of another kind leaves the text empty.
    void pushCondition(const char8* attributeId, int32 conditionType, const FVariant& value) override
    {
        std::string text;
        if (value.getKind() == FVariant::kString8)
            text = std::string("8:") + value.getString8();
        else if (value.getKind() == FVariant::kString16)
        {
            // The conversion to UTF-8 works on a String of its own, so that both kinds of text can
            // be compared with the same literals.
            String wide(value.getString16());
            wide.toMultiByte(kCP_Utf8);
            text = std::string("16:") + wide.text8();
        }
        record(std::string(attributeId) + " " + std::to_string(conditionType) + " " + text);
    }
    // An operator with nothing to combine pushes nothing.
    int32 pushOperator(int32 operatorType) override
    {
        // Without this check an operator alone would create a filter, and the case that expects
        // "Filter could not be created." would no longer be reached.
        if (steps.empty()) return 0;
        record("op " + std::to_string(operatorType));
        return 0;
    }
    // The pointer is borrowed: the stack keeps the reference, and the next step replaces the
    // filter. It is null until a condition has been pushed.
    IFilter* getFilter() override { return filter.get(); }

private:
    void record(const std::string& step)
    {
        // The stack number is written before the first step only, giving for example "stack 2:
        // Tempo 1 8:120, Tempo 2 8:140, op 0".
        steps += (steps.empty() ? "stack " + std::to_string(number) + ": " : ", ") + step;
        // The steps of a filter are const, so every push makes a new one with the longer text.
        filter = owned(new RecordedFilter(steps));
    }

    const int32 number;
    std::string steps;
    IPtr<RecordedFilter> filter;
};

std::string describe(const PairMap& entries)
{
    std::string out;
    // The pairs come out in the order of their names, not of the document. The pairs of kUpdate
    // are written Type, Key, Value and described as Key, Type, Value.
    for (const auto& [name, value] : entries)
        out += (out.empty() ? "" : " ") + name + "=" + storedText8(value);
    return out;
}

// A processor whose context records every call in order.
struct RecordingRun
{
    // The lambdas hold this, so a run has to stay where it was built for as long as its processor
    // is used.
    explicit RecordingRun(bool rawText = true)
    {
        auto recording = std::make_shared<MediaPatchProcessor::Context>();
        // The counter is raised before use, so stacks are numbered from 1 and stacksMade is also
        // the number of the latest one.
        recording->filterStackFactory = [this]() -> IPtr<IRpnFilterStack>
        { return owned<IRpnFilterStack>(new RecordingStack(++stacksMade)); };
        recording->groupHandler = [this](const PairMap& group)
        { calls.push_back("group " + describe(group)); };
        // The cast relies on the factory above, whose stacks hand out nothing but RecordedFilter.
        // A test that installs another kind of stack must replace this handler too.
        recording->updateHandler = [this](IFilter* filter, const PairMap& update) {
            calls.push_back("update " + describe(update) + " | " +
                            static_cast<RecordedFilter*>(filter)->steps);
        };
        context = recording;
        processor = std::make_unique<MediaPatchProcessor>(context, rawText);
    }

    MediaPatchProcessor::Result run(const std::string& document)
    {
        // The parser reads from the stream while process runs, so the stream is declared first and
        // goes last.
        DocumentStream stream(document);
        MediaMetaConfigParser parser(stream.get());
        return processor->process(parser);
    }

    // Shared with the processor, so a test can exchange a factory after the processor was made and
    // the next run uses it.
    std::shared_ptr<MediaPatchProcessor::Context> context;
    std::unique_ptr<MediaPatchProcessor> processor;
    std::vector<std::string> calls;
    int32 stacksMade = 0;
};

// Puts a valid header before the body, so that the tests using it fail or pass on the body alone.
std::string patch(const std::string& body)
{
    return "[DocType] 'Quelmarsh MediaPatch'\n[Version] '1.0'\n[Encoding] 'utf-8'\n" + body;
}

const std::string kFilter = "[Filter] Key = 'Title', Condition = 'Equals', Value = 'A'\n";
const std::string kUpdate = "[Update] Type = 'TEXT', Key = 'Genre', Value = 'Pop'\n";

// A document the processor cannot accept is reported through success and message, not thrown. The
// messages are compared in full, so rewording one in the processor means changing it here as well.
TEST(MediaPatchProcessor, DocumentErrorsBecomeFailedResults)
{
    // The cases follow the order of processing: header fields first, then the sections. Encoding
    // and condition names are matched by case, so 'UTF-8' and 'equals' are refused. A block is an
    // optional group, then filters, then updates; a section out of that order is named in the
    // message. With an empty body no section was read, and the message goes without a name.
    const struct
    {
        std::string document;
        std::string message;
    } cases[] = {
        {"[DocType] 'Quelmarsh MediaList'\n[Version] '1'\n[Encoding] 'utf-8'\n" + kFilter + kUpdate,
         "Expected DocType 'Quelmarsh MediaPatch', but was: Quelmarsh MediaList"},
        {"[DocType] 'Quelmarsh MediaPatch'\n[Version] '1'\n[Encoding] 'UTF-8'\n" + kFilter + kUpdate,
         "Unsupported encoding: UTF-8"},
        {"[DocType] 'Quelmarsh MediaPatch'\n[Encoding] 'utf-8'\n" + kFilter + kUpdate,
         "Document header could not be read."},
        {"", "Document header could not be read."},
        {"\xEF\xBB" + patch(kFilter + kUpdate), "Document header could not be read."},
        {patch("[Group] Key = 'g', Name = 'G'\n" + kUpdate), "Filter entry expected, but was: Update"},
        {patch(kFilter + "[Group] Key = 'g', Name = 'G'\n" + kUpdate),
         "Update entry expected, but was: Group"},
        {patch("[Filter] Operator = 'Not'\n" + kUpdate), "Filter could not be created."},
        {patch("[Filter] Key = 'Title', Condition = 'equals', Value = 'A'\n" + kUpdate),
         "Invalid condition: equals"},
        {patch(kFilter + "[Filter] Operator = 'Xor'\n" + kUpdate), "Invalid operator: Xor"},
        {patch(kFilter + kUpdate + "oops\n"), "Parsing failed. Last parsed entry name: Update"},
        // A broken line keeps the last section read in the expectation messages.
        {patch("[Group] Key = 'g', Name = 'G'\noops\n"), "Filter entry expected, but was: Group"},
        {patch(kFilter + "oops\n" + kUpdate), "Update entry expected, but was: Filter"},
        {patch(""), "Parsing failed."},
    };
    for (const auto& c : cases)
    {
        RecordingRun run;
        const auto result = run.run(c.document);
        EXPECT_FALSE(result.success) << c.document;
        EXPECT_EQ(result.message, c.message) << c.document;
    }
}

TEST(MediaPatchProcessor, FailsWithoutAFilterStack)
{
    RecordingRun run;
    // There are two ways to have no stack: a factory that returns null, and an empty
    // std::function, which would throw if it were called. Both must end in the same message.
    for (auto factory : {std::function<IPtr<IRpnFilterStack>()>([] { return IPtr<IRpnFilterStack>(); }),
                         std::function<IPtr<IRpnFilterStack>()>()})
    {
        run.context->filterStackFactory = factory;
        const auto result = run.run(patch(kFilter + kUpdate));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, "FilterStack could not be instantiated.");
    }
    // Checked after both rounds, since neither may reach a handler.
    EXPECT_TRUE(run.calls.empty());
}

TEST(MediaPatchProcessor, HandsEveryConditionAndOperatorToTheStack)
{
    std::string filters;
    // The place of a word in this list is the number expected after K below, from 0 for Equals to
    // 9 for EndsWith. A changed order here or in the condition types breaks the comparison.
    for (const char* word : {"Equals", "Greater", "Smaller", "GreaterOrEqual", "SmallerOrEqual", "Contains",
                             "DoesNotContain", "IsEmpty", "StartsWith", "EndsWith"})
        filters += std::string("[Filter] Key = 'K', Condition = '") + word + "', Value = 'v'\n";
    // Operators are numbered the same way: And is 0, Or is 1, Not is 2. The recording stack does
    // not check how many conditions an operator takes, so the three can simply follow one another.
    for (const char* word : {"And", "Or", "Not"})
        filters += std::string("[Filter] Operator = '") + word + "'\n";

    RecordingRun run;
    const auto result = run.run(patch(filters + kUpdate));
    EXPECT_TRUE(result.success) << result.message;
    // An assertion that ends the test, because the next line reads calls[0].
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0],
              "update Key=Genre Type=TEXT Value=Pop | stack 1: K 0 8:v, K 1 8:v, K 2 8:v, K 3 8:v, "
              "K 4 8:v, K 5 8:v, K 6 8:v, K 7 8:v, K 8 8:v, K 9 8:v, op 0, op 1, op 2");
}

TEST(MediaPatchProcessor, EachBlockBuildsItsOwnFilter)
{
    RecordingRun run;
    // Updates that follow each other share the filter before them. The first filter after an
    // update starts a new block with an empty stack, so the conditions on Tempo do not mix with
    // the one on Title.
    const auto result = run.run(patch("[Group] Key = 'g1', Name = 'First'\n" + kFilter + kUpdate +
                                      "[Update] Key = 'Mood', Value = 'Dark', Flags = 'hw'\n"
                                      "[Filter] Key = 'Tempo', Condition = 'Greater', Value = '120'\n"
                                      "[Filter] Key = 'Tempo', Condition = 'Smaller', Value = '140'\n"
                                      "[Filter] Operator = 'And'\n"
                                      "[Update] Key = 'Genre', Value = 'House'\n"));
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.message, "");
    // Three updates but two blocks, hence two stacks.
    EXPECT_EQ(run.stacksMade, 2);
    EXPECT_EQ(run.calls, (std::vector<std::string>{
                             "group Key=g1 Name=First",
                             "update Key=Genre Type=TEXT Value=Pop | stack 1: Title 0 8:A",
                             "update Flags=hw Key=Mood Value=Dark | stack 1: Title 0 8:A",
                             "update Key=Genre Value=House | stack 2: Tempo 1 8:120, Tempo 2 8:140, op 0",
                         }));
}

TEST(MediaPatchProcessor, EndsAfterTheLastUpdateWhateverFollowsOnTheLastLine)
{
    // The update has no line end of its own, so the first ending puts the end of the stream right
    // after the last quote.
    const std::string body = kFilter + "[Update] Key = 'Genre', Value = 'Pop'";
    // In the last two endings a single section follows the update. It neither reaches a handler
    // nor fails the document, although the same 'Not' with an update after it is an error.
    for (const std::string& ending :
         {std::string(), std::string("\n"), std::string("\r\n\r\n"),
          std::string("\n[Group] Key = 'late', Name = 'L'"), std::string("\n[Filter] Operator = 'Not'\n")})
    {
        RecordingRun run;
        const auto result = run.run(patch(body + ending));
        EXPECT_TRUE(result.success) << ending << ": " << result.message;
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(run.calls, (std::vector<std::string>{"update Key=Genre Value=Pop | stack 1: Title 0 8:A"}))
            << ending;
    }
}

TEST(MediaPatchProcessor, HandlersBeforeAFailureHaveRun)
{
    RecordingRun run;
    // Handlers are called while the document is being read, and nothing is taken back: the group
    // and the first update have been delivered when the second block fails. A caller cannot take a
    // failed result to mean that nothing was changed.
    const auto result = run.run(patch("[Group] Key = 'g', Name = 'G'\n" + kFilter + kUpdate +
                                      "[Filter] Operator = 'Xor'\n" + kUpdate));
    EXPECT_EQ(result.message, "Invalid operator: Xor");
    EXPECT_EQ(run.calls,
              (std::vector<std::string>{"group Key=g Name=G",
                                        "update Key=Genre Type=TEXT Value=Pop | stack 1: Title 0 8:A"}));
}

TEST(MediaPatchProcessor, ReadsOnlyNameValueEntriesAndTheLastOfAName)
{
    RecordingRun run;
    // The number, the loose text and the empty entry have no name and are left out of the map. Of
    // the two Values the later one, 'Rock', is kept.
    const auto result =
        run.run(patch(kFilter + "[Update] Key = 'Genre', 12, 'loose', , Value = 'Pop', Value = 'Rock'\n"));
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_EQ(run.calls, (std::vector<std::string>{"update Key=Genre Value=Rock | stack 1: Title 0 8:A"}));
}

// A missing key is not turned into a failed result like the document errors above. The exception
// of the map lookup passes through process, so callers have to be ready for both.
TEST(MediaPatchProcessor, AConditionWithoutItsKeysThrowsOutOfProcess)
{
    // The three filters lack Value, Key and Condition, in that order.
    for (const char* filter :
         {"[Filter] Key = 'Title', Condition = 'Equals'\n", "[Filter] Condition = 'Equals', Value = 'A'\n",
          "[Filter] Key = 'Title', Value = 'A'\n"})
    {
        RecordingRun run;
        // Written as try and catch, not as EXPECT_THROW, because the text of the exception is
        // checked as well.
        try
        {
            run.run(patch(filter + kUpdate));
            ADD_FAILURE() << "no exception for " << filter;
        }
        catch (const std::out_of_range& error)
        {
            // The whole wording counts, including the two blanks after the colon, and it comes
            // from the standard library in use.
            EXPECT_STREQ(error.what(), "map::at:  key not found");
        }
    }
}

TEST(MediaPatchProcessor, FilterValuesStayUtf8OnlyWithTheRawTextFlag)
{
    // The two bytes C3 A9 are one character in UTF-8, so a value converted wrongly would not come
    // back as the same bytes.
    const std::string document =
        patch("[Filter] Key = 'Title', Condition = 'Contains', Value = 'Caf\xC3\xA9'\n" + kUpdate);
    RecordingRun raw(true);
    RecordingRun wide(false);
    EXPECT_TRUE(raw.run(document).success);
    EXPECT_TRUE(wide.run(document).success);
    ASSERT_EQ(raw.calls.size(), 1u);
    ASSERT_EQ(wide.calls.size(), 1u);
    // The recording stack turns wide text back into UTF-8, so the two runs differ only in the
    // prefix, 8 or 16. The search looks for a part of the line because the update is written
    // before the filter.
    EXPECT_NE(raw.calls[0].find("stack 1: Title 5 8:Caf\xC3\xA9"), std::string::npos) << raw.calls[0];
    EXPECT_NE(wide.calls[0].find("stack 1: Title 5 16:Caf\xC3\xA9"), std::string::npos) << wide.calls[0];
}

TEST(MediaPatchProcessor, BuildsWorkingFiltersOnTheRealStack)
{
    auto context = std::make_shared<MediaPatchProcessor::Context>();
    // Replaces the recording stack with the one that evaluates. No group handler is set, and the
    // document has no group.
    context->filterStackFactory = [] { return owned<IRpnFilterStack>(new Raw::RpnFilterStack); };
    std::vector<std::string> matched;
    context->updateHandler = [&matched](IFilter* filter, const PairMap& update)
    {
        // Both titles get the genre Pop, so the title alone decides which filter matches.
        for (const char* title : {"Song", "Other"})
        {
            IPtr<PAttributes> set = owned(new PAttributes);
            FVariant value(title);
            set->set("Title", value, 0);
            set->set("Genre", FVariant("Pop"), 0);
            // The filter is used inside the handler only and not kept, since it arrives as a plain
            // pointer.
            if (filter->match(set.get())) matched.push_back(storedText8(update.at("Key")) + " " + title);
        }
    };
    MediaPatchProcessor processor(context, true);
    DocumentStream stream(patch("[Filter] Key = 'Title', Condition = 'Equals', Value = 'Song'\n"
                                "[Filter] Key = 'Genre', Condition = 'Equals', Value = 'Pop'\n"
                                "[Filter] Operator = 'And'\n"
                                "[Update] Key = 'Mood'\n"
                                "[Filter] Key = 'Title', Condition = 'StartsWith', Value = 'Oth'\n"
                                "[Update] Key = 'Energy'\n"));
    MediaMetaConfigParser parser(stream.get());
    const auto result = processor.process(parser);
    EXPECT_TRUE(result.success) << result.message;
    // The first filter asks for Title 'Song' and Genre 'Pop', so it takes Song and leaves Other.
    // The second starts afresh with titles beginning with 'Oth' and takes Other.
    EXPECT_EQ(matched, (std::vector<std::string>{"Mood Song", "Energy Other"}));
}

TEST(ValueFlagsFromLetters, AddsOneBitPerKnownLetter)
{
    // The bits are combined, not added up: "hhp" is 1 and 64, giving 65, however often h occurs.
    // In "tx" the x is unknown and skipped, which leaves 8. The seven known letters together fill
    // the bits up to 127. Capitals are unknown, and null counts as no letters.
    const struct
    {
        const char8* letters;
        uint32 flags;
    } cases[] = {
        {"hw", 3}, {"tx", 8}, {"", 0}, {nullptr, 0}, {"hhp", 65}, {"hwutadp", 127}, {"HW", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueFlagsFromLetters(c.letters), c.flags) << (c.letters ? c.letters : "null");
}

} // namespace
} // namespace Quelmarsh::QmMedia
