/*
 * Checks, on bare paths and without an archive, which entries the XML path filter lets through,
 * what it records of them and how it hands calls on to a chained filter. The helper accepts gives
 * the filter a path built from text, and textAt reads back what the filter then holds.
 * ScriptedFilter takes the chained place, with a refusal the tests can trigger and counters they
 * can read.
 */
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "media/content/archives/archivexmlpathfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::Ref;

// Refuses the paths it is told to and counts the notices it gets.
class ScriptedFilter : public IResourceArchivePathFilter
{
public:
    bool accept(FPath* path) override
    {
        String text;
        path->getText(text);
        return !text.contains(String(u"veto"));
    }
    void willAddEntry(FResourceArchive*, FResourceEntry*, ProgressHook*) override { ++beforeWriting; }
    void entryUnreadable(FResourceArchive*, FFileArchiveNode*, bool& stop) override
    {
        ++unreadable;
        stop = false;
    }

    int beforeWriting = 0;
    int unreadable = 0;
};

bool accepts(ArchiveXMLPathFilter& filter, const char16* text)
{
    // The path is released on return, so what the filter lists has to outlive it.
    Ref<FPath> path(new FPath(text, kPathFile));
    return filter.accept(path.get());
}

std::u16string textAt(const CmArray& paths, int32 index)
{
    String text;
    static_cast<FPath*>(paths.at(index))->getText(text);
    return text.text16();
}

// The names are found anywhere in the full text and only with their exact case.
TEST(ArchiveXMLPathFilter, RefusesPathsThatHoldAReservedNameAnywhere)
{
    const struct
    {
        const char16* path;
        bool accepted;
    } cases[] = {
        {u"/x/.DS_Store", false},
        {u"/x/Thumbs.db", false},
        {u"/x/.svn/entries", false},
        {u"/x/._kick.wav", false},
        {u"/x/CVSData/a", false},
        {u"/x/a.ignore", false},
        {u"/x/.quelmarsh/archive.xml", false},
        {u"/x/.quelmarsh/archive_info.xml", false},
        {u"/x/kick.wav", true},
        {u"/x/cvs/a", true},
        {u"/x/thumbs.DB", true},
        {u"/x/.quelmarsh/history.xml", true},
    };
    ArchiveXMLPathFilter filter;
    std::vector<std::u16string> expected;
    for (const auto& one : cases)
    {
        EXPECT_EQ(accepts(filter, one.path), one.accepted) << std::string(one.path, one.path + 20);
        if (one.accepted) expected.push_back(one.path);
    }
    // One filter saw all twelve cases, so its list holds the four accepted paths in the order they
    // were asked. A wrong count ends the test here, before the loop can index past the list.
    ASSERT_EQ(filter.acceptedPaths().getCount(), int32(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(textAt(filter.acceptedPaths(), int32(i)), expected[i]);
}

// The list holds copies: the caller's path may change or go afterwards.
TEST(ArchiveXMLPathFilter, KeepsACopyOfEachAcceptedPath)
{
    ArchiveXMLPathFilter filter;
    Ref<FPath> path(new FPath(u"/x/kick.wav", kPathFile));
    ASSERT_TRUE(filter.accept(path.get()));
    // Had the filter kept the caller's object, its list would now read /y/snare.wav.
    path->setText(u"/y/snare.wav", kPathFile);
    path.reset();
    EXPECT_EQ(textAt(filter.acceptedPaths(), 0), u"/x/kick.wav");
}

TEST(ArchiveXMLPathFilter, TheChainedFilterMayRefuseAndGetsBothNotices)
{
    ScriptedFilter chained;
    ArchiveXMLPathFilter filter(&chained);
    EXPECT_FALSE(accepts(filter, u"/x/veto.wav"));
    EXPECT_TRUE(accepts(filter, u"/x/kick.wav"));
    // Two paths were asked and one is listed: a refusal by the chained filter keeps the path out
    // of the list too.
    EXPECT_EQ(filter.acceptedPaths().getCount(), 1);

    filter.willAddEntry(nullptr, nullptr, nullptr);
    // Starts as true because ScriptedFilter writes false, so the change shows that the caller's
    // own variable reached it.
    bool stop = true;
    filter.entryUnreadable(nullptr, nullptr, stop);
    EXPECT_EQ(chained.beforeWriting, 1);
    EXPECT_EQ(chained.unreadable, 1);
    EXPECT_FALSE(stop);

    // Alone, the notices change nothing.
    ArchiveXMLPathFilter single;
    // Set back to true, since the chained call left it false.
    stop = true;
    single.entryUnreadable(nullptr, nullptr, stop);
    EXPECT_TRUE(stop);
}

} // namespace
} // namespace Quelmarsh::QmMedia
