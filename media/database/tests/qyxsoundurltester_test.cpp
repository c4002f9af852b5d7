#include "base/fvariant.h"
#include "media/database/mediatable.h"
#include "media/database/qyxsoundurltester.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/model/io/ifilter.h"
#include "media/model/server/rpnfilterstack.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

constexpr int32 kEquals = 0;
constexpr int32 kStartsWith = 8; // the patch documents' condition index

const std::string kKnownArchive = "qyxsound://" + std::string(32, 'b');

TEST(QyxSoundUrlTester, OnlyUrlPrefixesTellWhetherAnEntryConcernsTheUpdate)
{
    // Declared before the table, which is given its address, and so destroyed after it.
    StandInVolumes volumes;
    volumes.add(kKnownArchive, 5);
    volumes.add("/Volumes/Samples", 1);
    auto table = owned(new MediaTable(&volumes));

    struct Case
    {
        int32 kind;
        const char* attribute;
        int32 condition;
        std::string value;
        bool negated;
        FilterReach expected;
    };
    const Case cases[] = {
        {4, "url", kStartsWith, "file://1/Drums", false, kReachAll},
        {4, "url", kStartsWith, "qyxsound://x/", false, kReachNone},
        {4, "url", kStartsWith, "vexmere://x/", true, kReachAll},
        {4, "url", kStartsWith, "file://1/Drums", true, kReachNone},
        {4, "FileName", kStartsWith, "qyxsound://x/", false, kReachSome},
        {4, "url", kEquals, "qyxsound://x/", false, kReachSome},
        {4, "*", kStartsWith, "qyxsound://x/", false, kReachSome},
        // Archived content: the archive's volume record decides, whatever follows its id.
        {2, "url", kStartsWith, kKnownArchive + "/Kits/b.wav", false, kReachAll},
        {2, "url", kStartsWith, kKnownArchive, true, kReachNone},
        {2, "url", kStartsWith, "qyxsound://" + std::string(32, 'c'), false, kReachNone},
        {2, "url", kStartsWith, "/Volumes/Samples", false, kReachAll},
        {6, "url", kStartsWith, "file://1/Drums", false, kReachNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.kind << " " << c.attribute << " " << c.value << " " << c.negated);
        auto stack = owned(new Raw::RpnFilterStack);
        stack->pushCondition(c.attribute, c.condition, FVariant(c.value.c_str()));
        // Operator 2 negates. In postfix order it has to follow its operand.
        if (c.negated) stack->pushOperator(2);
        QyxSoundUrlTester tester(table, c.kind);
        EXPECT_EQ(evaluateFilterReach(stack->getFilter(), tester), c.expected);
    }
    // One of the cases looks up an archive without a record, and that lookup must not add one.
    EXPECT_TRUE(volumes.created.empty()) << "the tester never makes a volume record";
}

TEST(QyxSoundUrlTester, AndSkipsAsSoonAsOneConditionSaysNoneOrSeesNone)
{
    StandInVolumes volumes;
    auto table = owned(new MediaTable(&volumes));
    QyxSoundUrlTester tester(table, 4);
    // Pushes two conditions and then the operator that joins them: 0 is "and", 1 is "or". The
    // FileName condition counts as some, so the url condition makes the difference.
    auto combined = [&](int32 operatorStep, const char* first, const char* second)
    {
        auto stack = owned(new Raw::RpnFilterStack);
        stack->pushCondition("url", kStartsWith, FVariant(first));
        stack->pushCondition("FileName", kStartsWith, FVariant(second));
        stack->pushOperator(operatorStep);
        return evaluateFilterReach(stack->getFilter(), tester);
    };
    // None wins over some in an "and", while all and some leave some. In an "or" it is the other
    // way round: all wins, and none with some leaves some.
    EXPECT_EQ(combined(0, "qyxsound://x/", "a"), kReachNone);
    EXPECT_EQ(combined(0, "file://1/", "a"), kReachSome);
    EXPECT_EQ(combined(1, "file://1/", "a"), kReachAll);
    EXPECT_EQ(combined(1, "qyxsound://x/", "a"), kReachSome);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
