/*
 * Checks how an archive keeps its error state and reports to a handler, how strings pass through a
 * stream, and in what order process-wide cleanups run. The archive tests put a TestArchive over a
 * ByteVectorStream, cause errors or move strings, and then look at the status, the list of codes
 * and the recorded reports. A string test needs the stream rewound between writer and reader,
 * because both share its position.
 */
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::codesOf;
using Testing::TestArchive;

struct RecordingHandler : IArchiveErrorHandler
{
    void onError(int32 code, const char8* text) override
    {
        // A null text is recorded as a visible mark, which tells it apart from an empty one and
        // avoids building a std::string from null.
        reports.emplace_back(code, text ? text : "<null>");
    }
    std::vector<std::pair<int32, std::string>> reports;
};

TEST(FArchive, ListsEachCodeOnceAndTellsTheHandlerEveryTime)
{
    ByteVectorStream stream;
    RecordingHandler handler;
    TestArchive archive(&stream, 0, &handler);
    archive.reportError(FArchive::kUnknownClass, "Gone");
    archive.reportError(FArchive::kUnknownClass, nullptr);
    // Two reports of one code leave one entry in the list, while the handler below has received
    // both, each with its own text.
    EXPECT_EQ(codesOf(archive), (std::vector<int32>{-98}));
    EXPECT_EQ(archive.getStatus(), -98);
    EXPECT_EQ(handler.reports, (std::vector<std::pair<int32, std::string>>{{-98, "Gone"}, {-98, "<null>"}}));
}

TEST(FArchive, AStreamFailureStaysTheStatus)
{
    ByteVectorStream stream;
    TestArchive archive(&stream, 0, nullptr); // no handler: the state changes all the same
    archive.reportError(FArchive::kStreamFailed);
    // The later error joins the list of codes but does not replace -100 as the status.
    archive.reportError(FArchive::kBadObject);
    EXPECT_EQ(archive.getStatus(), -100);
    EXPECT_EQ(codesOf(archive), (std::vector<int32>{-100, -99}));
}

TEST(FArchive, CheckStreamRecordsAnInvalidStreamOnce)
{
    ByteVectorStream stream;
    RecordingHandler handler;
    TestArchive archive(&stream, 0, &handler);
    archive.reportError(FArchive::kBadObject);
    EXPECT_EQ(archive.checkStream(), -99); // a valid stream keeps any status

    stream.valid = false;
    // The first check after the stream turns invalid adds the code and tells the handler, with a
    // null text. The second returns the same status and adds nothing.
    EXPECT_EQ(archive.checkStream(), -100);
    EXPECT_EQ(archive.checkStream(), -100);
    EXPECT_EQ(codesOf(archive), (std::vector<int32>{-99, -100}));
    ASSERT_EQ(handler.reports.size(), 2u);
    EXPECT_EQ(handler.reports[1], (std::pair<int32, std::string>{-100, "<null>"}));
}

TEST(FArchive, StringsTravelAsUtf8)
{
    ByteVectorStream stream;
    TestArchive writer(&stream, 1, nullptr);
    // C3 A9 is the UTF-8 form of U+00E9, so this narrow text must come back as four wide
    // characters.
    EXPECT_TRUE(writer.writeString("caf\xC3\xA9"));
    // The 3 counts UTF-16 units; as UTF-8 the text takes five bytes, two for each accented letter
    // and one for the t.
    EXPECT_TRUE(writer.writeString(u"\u00e9t\u00e9", 3));
    EXPECT_TRUE(writer.writeString(""));

    stream.rewind();
    TestArchive reader(&stream, 0, nullptr);
    std::u16string wide;
    std::string narrow = "kept";
    EXPECT_TRUE(reader.readString(wide));
    EXPECT_EQ(wide, u"caf\u00e9");
    EXPECT_TRUE(reader.readString(narrow));
    EXPECT_EQ(narrow, "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(reader.readString(narrow));
    EXPECT_EQ(narrow, "");
    // Set again so that the failing read can be seen to leave the output untouched.
    narrow = "kept";
    EXPECT_FALSE(reader.readString(narrow)); // the stream has ended
    EXPECT_EQ(narrow, "kept");
}

// The registered functions outlast the test that registers them, so the vector they write to must
// do so too.
std::vector<int> cleanupOrder;

TEST(FArchive, CleanupsRunInTheirOrderOfRegistration)
{
    // The list is process-wide and keeps its functions: register them once, however often the test runs.
    [[maybe_unused]] static const bool registered = []
    {
        registerCleanup([] { cleanupOrder.push_back(1); });
        registerCleanup([] { cleanupOrder.push_back(2); });
        return true;
    }();
    // An earlier run in the same process may have left its entries here.
    cleanupOrder.clear();
    runCleanups();
    EXPECT_EQ(cleanupOrder, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace Quelmarsh
