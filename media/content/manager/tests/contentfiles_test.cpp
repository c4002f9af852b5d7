/*
 * Checks which pack files collectContentFiles finds below a content folder. A small tree of fake
 * packs is written to the test folder, and collectedBelow turns the paths found into sorted names
 * relative to the root. The same tree is read twice, before and after setAcceptAllContentFiles, so
 * the difference between the two lists is the effect of that switch.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using ContentFilesTest = ManagerTest;

std::vector<std::string> collectedBelow(const std::string& root)
{
    CmArray files;
    // The list owns the paths put into it, so they go away with it.
    files.setOwnership(CmContainer::kOwned);
    ContentManager::collectContentFiles(nativePath(root, kPathFolder).get(), files);
    std::vector<std::string> names;
    // Cuts off the root and the slash after it, which leaves names such as "Other/c.qyxsound".
    for (int32 i = 0; i < files.getCount(); ++i)
        names.push_back(static_cast<FPath*>(files.at(i))->toUtf8String().substr(root.size() + 1));
    // Directory order is not fixed, so the names are sorted by byte value: "Qyx Sound Libs" comes
    // before "a.qyxsound" because capitals sort first.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ContentFilesTest, TakesQyxSoundFoldersAndOnlyPicturePacksFromUpdatesUnlessAllAreAccepted)
{
    const std::string root = folder / "Content";
    for (const char8* file : {"a.qyxsound", "Qyx Sound Libs/b.qyxsound", "Other/c.qyxsound",
                              "Qyx Sound Updates/PIC_ZOR1.qyxsound", "Qyx Sound Updates/d.qyxsound",
                              "qyx sound lower/e.qyxsound"})
        makeFile(std::string("Content/") + file, "pack");
    // A link stands for an alias file and counts as a file.
    std::filesystem::create_symlink(folder / "Content/a.qyxsound", folder / "Content/link.qyxsound");

    EXPECT_EQ(collectedBelow(root),
              (std::vector<std::string>{"Qyx Sound Libs/b.qyxsound", "Qyx Sound Updates/PIC_ZOR1.qyxsound",
                                        "a.qyxsound", "link.qyxsound"}));
    // The switch adds only "Qyx Sound Updates/d.qyxsound". Packs in "Other" and in the lower-case
    // folder stay out of both lists.
    ContentManager::setAcceptAllContentFiles(true);
    EXPECT_EQ(collectedBelow(root),
              (std::vector<std::string>{"Qyx Sound Libs/b.qyxsound", "Qyx Sound Updates/PIC_ZOR1.qyxsound",
                                        "Qyx Sound Updates/d.qyxsound", "a.qyxsound", "link.qyxsound"}));
}

TEST_F(ContentFilesTest, AMissingOrNullFolderGivesNothing)
{
    EXPECT_TRUE(collectedBelow(folder / "missing").empty());
    CmArray files;
    files.setOwnership(CmContainer::kOwned);
    ContentManager::collectContentFiles(nullptr, files);
    EXPECT_TRUE(files.isEmpty());
}

} // namespace
} // namespace Quelmarsh::QmMedia
