/*
 * Checks the small building blocks of a content import without a facade: the task queue, the
 * registry of patch libraries with its flags, and the texts of the import log. The objects are
 * made on the stack and called from one thread, so the cases cover order, repeats and empty input.
 */
#include "media/service/contentimporttexts.h"
#include "media/service/patchlibraries.h"
#include "media/service/postpatchertasks.h"
#include "media/service/varnholdrecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

TEST(PostPatcherTasks, TasksAppendedWhileTheQueueRunsRunInTheSameRun)
{
    PostPatcherTasks tasks;
    std::vector<std::string> ran;
    // The task appends to the queue that is running it, so runAll() must cope with a queue that
    // grows during the walk. The new task goes behind those already waiting, hence "second" before
    // "appended".
    tasks.append(
        [&]
        {
            ran.push_back("first");
            tasks.append([&] { ran.push_back("appended"); });
        });
    tasks.append([&] { ran.push_back("second"); });
    tasks.runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "appended"}));
    EXPECT_TRUE(tasks.isEmpty());
    tasks.runAll();
    EXPECT_EQ(ran.size(), 3u) << "each task runs once";
}

// Follows a folder through its steps: registered, triggered, finished. Each step answers true the
// first time and false on a repeat.
TEST(PatchLibraries, RegisteredLibrariesAreTriggeredOnceAndFinishedOnce)
{
    PatchLibraries libraries;
    EXPECT_TRUE(libraries.registerLibrary(String("/content/a")));
    EXPECT_FALSE(libraries.registerLibrary(String("/content/a")));
    EXPECT_TRUE(libraries.registerLibrary(String("/content/b")));
    EXPECT_TRUE(libraries.trigger(String("/content/a")));
    EXPECT_FALSE(libraries.trigger(String("/content/a")));

    // Returns what this call newly triggered: a was triggered by hand, so b alone comes back,
    // while getTriggered() then holds both.
    const std::vector<String> added = libraries.triggerAllRegistered();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(String(added[0]).compare(String("/content/b")), 0);
    EXPECT_EQ(libraries.getTriggered().size(), 2u);
    EXPECT_TRUE(libraries.finish(String("/content/a")));
    EXPECT_FALSE(libraries.finish(String("/content/a")));

    libraries.addFlags(kContentUpdateArchives);
    libraries.addFlags(kContentUpdateFileSystem);
    // Taking the flags returns their union and clears them, so a later run does not repeat the
    // same updates.
    EXPECT_EQ(libraries.takeFlags(), kContentUpdateArchives | kContentUpdateFileSystem);
    EXPECT_EQ(libraries.getFlags(), 0);
}

TEST(ContentImportTexts, CodePagesByProtocol)
{
    // The protocol is matched with its case: "archive" has a code page and "Archive" has none.
    // Unknown, empty and null protocols give 0.
    const std::pair<const char8*, uint32> cases[] = {
        {"qyxsound", 65001}, {"vexmere", 1252}, {"archive", 20127}, {"Archive", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& [protocol, codePage] : cases)
        EXPECT_EQ(contentCodePage(protocol), codePage) << (protocol ? protocol : "none");
}

TEST(ContentImportTexts, ImportLinesWithAndWithoutDetail)
{
    LibraryImportRecord library;
    library.libraryName = "Kit";
    library.libraryBasePath = "/content/kit";
    library.libraryPath = "/content/kit/kit.xml";
    // An empty detail drops the whole "detail] --> [" part instead of leaving empty brackets.
    EXPECT_STREQ(contentImportLine(library, String(), String("OK")).text8(),
                 "Content Import \t[Kit]\t[/content/kit]\t[/content/kit/kit.xml]\t ----> \t[OK]\n");
    EXPECT_STREQ(
        contentImportLine(library, String("NoMetaDataFile"), String("ImportFalse")).text8(),
        "Content Import \t[Kit]\t[/content/kit]\t[/content/kit/kit.xml]\t ----> \t[NoMetaDataFile] --> "
        "[ImportFalse]\n");
    // A null name must print as empty brackets, not reach the formatting as a null text.
    library.libraryName = nullptr;
    EXPECT_STREQ(contentImportLine(library, String(), String("Error")).text8(),
                 "Content Import \t[]\t[/content/kit]\t[/content/kit/kit.xml]\t ----> \t[Error]\n");
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
