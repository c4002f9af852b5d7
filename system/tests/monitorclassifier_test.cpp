/*
 * Checks how a batch of monitor records becomes a list of changes, and how flags, events and
 * summaries are written as text. The table test passes each case's records to classifyBatch()
 * together with a lookup over the case's own set of paths, so existence is answered from that set
 * and not from the disk. Other tests compare the text functions with exact strings. The last test
 * joins both sides: it gives the classifier a line sink and checks that each record yields one
 * line showing the kind it ended up with.
 */
#include "system/tests/monitor_testsupport.h"

#include "system/fs/monitorclassifier.h"
#include "system/fs/monitorflags.h"
#include "system/fs/monitorlines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Quelmarsh::FS::Detail
{
namespace
{

struct ClassifierCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<MonitorRecord> records;
    // The paths that the lookup reports as present when the batch is classified, which is the
    // state after all its events.
    std::set<std::string> existing;
    std::vector<Change> expected;
};

class ClassifierTable : public testing::TestWithParam<ClassifierCase>
{
};

TEST_P(ClassifierTable, GivesTheChanges)
{
    const ClassifierCase& c = GetParam();
    const auto exists = [&](const Core::String& path) { return c.existing.count(path) > 0; };
    // The changes are compared in order. The third argument would receive the event lines, which
    // the table does not look at.
    EXPECT_EQ(classifyBatch(c.records, exists, {}), c.expected);
}

constexpr uint32 kFile = kItemIsFile;

// Consecutive ids make two renames a pair: 7 and 8 give one Moved from /w/old to /w/new, while 7
// and 9 give a Removed and an Added. Where one record is both created and removed, or a rename has
// no partner, the lookup decides: a present path is Added, a missing one Removed. If the first
// half of a pair was also created in the batch, nobody knew the old path, so /w/tmp is left out
// and /w/final is Added. A modified flag outranks a rename and breaks the pair, although the ids 1
// and 2 are consecutive.
INSTANTIATE_TEST_SUITE_P(
    Batches, ClassifierTable,
    testing::Values(
        ClassifierCase{"CreatedRemovedPresent",
                       {{"/w/a", kItemCreated | kItemRemoved | kFile, 1}},
                       {"/w/a"},
                       {{kAdded, "/w/a", ""}}},
        ClassifierCase{"CreatedRemovedMissing",
                       {{"/w/a", kItemCreated | kItemRemoved | kFile, 1}},
                       {},
                       {{kRemoved, "/w/a", ""}}},
        ClassifierCase{"CreatedModifiedIsAddedOnly",
                       {{"/w/a", kItemCreated | kItemModified | kItemXattrMod | kFile, 1}},
                       {"/w/a"},
                       {{kAdded, "/w/a", ""}}},
        ClassifierCase{"RenamePair",
                       {{"/w/old", kItemRenamed | kFile, 7}, {"/w/new", kItemRenamed | kFile, 8}},
                       {"/w/new"},
                       {{kMoved, "/w/new", "/w/old"}}},
        ClassifierCase{"RenamesWithGapDoNotPair",
                       {{"/w/old", kItemRenamed | kFile, 7}, {"/w/new", kItemRenamed | kFile, 9}},
                       {"/w/new"},
                       {{kRemoved, "/w/old", ""}, {kAdded, "/w/new", ""}}},
        ClassifierCase{
            "LoneRenamePresent", {{"/w/in", kItemRenamed | kFile, 3}}, {"/w/in"}, {{kAdded, "/w/in", ""}}},
        ClassifierCase{
            "LoneRenameMissing", {{"/w/out", kItemRenamed | kFile, 3}}, {}, {{kRemoved, "/w/out", ""}}},
        ClassifierCase{
            "CreatedRenamedThenRenamed",
            {{"/w/tmp", kItemCreated | kItemRenamed | kFile, 4}, {"/w/final", kItemRenamed | kFile, 5}},
            {"/w/final"},
            {{kAdded, "/w/final", ""}}},
        ClassifierCase{"LoneCloneDropped", {{"/w/c", kItemCloned | kFile, 2}}, {"/w/c"}, {}},
        ClassifierCase{"ClonePair",
                       {{"/w/c1", kItemCloned | kFile, 2}, {"/w/c2", kItemCloned | kFile, 3}},
                       {"/w/c1", "/w/c2"},
                       {{kAdded, "/w/c2", ""}}},
        ClassifierCase{"MustScanSubDirs", {{"/w", kMustScanSubDirs, 1}}, {"/w"}, {{kOther, "/w", ""}}},
        ClassifierCase{"Mount", {{"/w/m", kMount, 1}}, {"/w/m"}, {{kOther, "/w/m", ""}}},
        ClassifierCase{"Unmount", {{"/w/m", kUnmount, 1}}, {}, {{kOther, "/w/m", ""}}},
        ClassifierCase{"RemovedWinsOverModified",
                       {{"/w/a", kItemRemoved | kItemModified | kFile, 1}},
                       {},
                       {{kRemoved, "/w/a", ""}}},
        ClassifierCase{"ModifiedWinsOverRenamed",
                       {{"/w/a", kItemModified | kItemRenamed | kFile, 1}, {"/w/b", kItemRenamed | kFile, 2}},
                       {"/w/b"},
                       {{kModified, "/w/a", ""}, {kAdded, "/w/b", ""}}},
        ClassifierCase{"OrderKept",
                       {{"/w/a", kItemCreated | kFile, 1},
                        {"/w/b", kItemInodeMetaMod | kFile, 3},
                        {"/w/c", kItemRemoved | kFile, 5}},
                       {"/w/a", "/w/b"},
                       {{kAdded, "/w/a", ""}, {kModified, "/w/b", ""}, {kRemoved, "/w/c", ""}}}),
    [](const testing::TestParamInfo<ClassifierCase>& info) { return info.param.name; });

// A value outside the enumeration reads as "Added" and not as "Other", so a new kind needs its own
// text or it would be logged as an addition.
TEST(ChangeKindText, NamesEveryKindAndAddedForOthers)
{
    EXPECT_STREQ(changeKindText(kAdded), "Added");
    EXPECT_STREQ(changeKindText(kRemoved), "Removed");
    EXPECT_STREQ(changeKindText(kModified), "Modified");
    EXPECT_STREQ(changeKindText(kMoved), "Moved");
    EXPECT_STREQ(changeKindText(kCloned), "Cloned");
    EXPECT_STREQ(changeKindText(kOther), "Other");
    EXPECT_STREQ(changeKindText(static_cast<ChangeKind>(42)), "Added");
}

TEST(MonitorLines, EventAndSummaryLinesAreExact)
{
    // Names follow the order of the flag bits, each with two spaces before it, and three spaces
    // precede the arrow.
    EXPECT_EQ(eventLine(0, "/w/a", kItemCreated | kItemModified | kItemIsFile, kAdded),
              "FSEvent 0: /w/a |   ItemCreated  ItemModified  ItemIsFile   --->   Added\n");
    EXPECT_EQ(eventLine(12, "/w", kMustScanSubDirs | kItemCloned, kOther),
              "FSEvent 12: /w |   MustScanSubDirs  ItemCloned   --->   Other\n");
    // Without flags, the space after the bar and the three before the arrow meet, which gives
    // four.
    EXPECT_EQ(eventLine(1, "/w", 0, kOther), "FSEvent 1: /w |    --->   Other\n");
    // Each kind is followed by one space, so an empty list below leaves just the prefix and the
    // dashes. Paths do not appear in the summary.
    EXPECT_EQ(summaryLine({{kAdded, "/a", ""}, {kMoved, "/b", "/c"}}),
              "FSEvent ---  [Added] [Moved] -------------------------------------\n");
    EXPECT_EQ(summaryLine({}), "FSEvent ---  -------------------------------------\n");
}

TEST(MonitorLines, FlagNamesInBitOrder)
{
    // 0x7FFFFF sets bits 0 to 22, one for each of the 23 names. The value tested next is bit 23,
    // the first one past them.
    EXPECT_EQ(
        flagNames(0x7FFFFF),
        "  MustScanSubDirs  UserDropped  KernelDropped  EventIdsWrapped  HistoryDone  RootChanged  Mount"
        "  Unmount  ItemCreated  ItemRemoved  ItemInodeMetaMod  ItemRenamed  ItemModified"
        "  ItemFinderInfoMod  ItemChangeOwner  ItemXattrMod  ItemIsFile  ItemIsDir  ItemIsSymlink"
        "  OwnEvent  ItemIsHardlink  ItemIsLastHardlink  ItemCloned");
    EXPECT_EQ(flagNames(0x800000), ""); // bits without a name
}

TEST(MonitorClassifier, WritesEventLinesWithRawFlagsAndPairedHalves)
{
    // The gap between ids 1 and 3 keeps the first record on its own, while 3 and 4 form a pair.
    // The lookup below says that every path exists, /w/old included, so the pair is made from the
    // ids and not from what is missing.
    const std::vector<MonitorRecord> records = {
        {"/w/a", kItemCreated | kItemModified | kItemIsFile, 1},
        {"/w/old", kItemRenamed | kItemIsFile, 3},
        {"/w/new", kItemRenamed | kItemIsFile, 4},
    };
    std::vector<std::string> lines;
    const auto changes = classifyBatch(
        records, [](const Core::String&) { return true; },
        [&](const Core::String& line) { lines.push_back(line); });
    // Three records give two changes because both halves of the move become one. They still get a
    // line each, and both lines say Moved. The first line keeps ItemModified although the change
    // is only Added, since lines show the flags as they came in.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "FSEvent 0: /w/a |   ItemCreated  ItemModified  ItemIsFile   --->   Added\n",
                         "FSEvent 1: /w/old |   ItemRenamed  ItemIsFile   --->   Moved\n",
                         "FSEvent 2: /w/new |   ItemRenamed  ItemIsFile   --->   Moved\n",
                     }));
}

} // namespace
} // namespace Quelmarsh::FS::Detail
