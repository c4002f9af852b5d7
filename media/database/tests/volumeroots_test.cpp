/*
 * Checks how a path is mapped to its volume's root, with a mount list supplied by the test and a
 * count of how often that list is read.
 */
#include "media/database/volumeroots.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService
{

TEST(VolumeRoots, VolumesFolderThenLongestMountThenStartupVolume)
{
    int reads = 0;
    VolumeRoots roots(
        [&reads]
        {
            ++reads;
            return std::vector<std::string>{"/", "/mnt/data", "/mnt/data/inner", "/media/usb"};
        });
    struct Case
    {
        const char* path;
        const char* root;
    };
    // A mount matches whole path components only, so /mnt/data2 falls back to "/". Letter case is
    // ignored for the Volumes folder but not for mounts, as /mnt/Data shows.
    const Case cases[] = {
        {"/Volumes/Samples/Drums/kick.wav", "/Volumes/Samples"},
        {"/vOLUMES/Samples", "/Volumes/Samples"},
        {"/Volumes/", "/Volumes/"},
        {"/mnt/data", "/mnt/data"},
        {"/mnt/data/a.wav", "/mnt/data"},
        {"/mnt/data/inner/a.wav", "/mnt/data/inner"},
        {"/mnt/data2/a.wav", "/"},
        {"/mnt/Data/a.wav", "/"},
        {"/home/a.wav", "/"},
        {"/", "/"},
        {"relative/a.wav", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roots.rootOf(c.path), c.root) << c.path;
    EXPECT_EQ(reads, 1) << "the mount points are kept between questions";

    roots.invalidate();
    EXPECT_EQ(roots.rootOf("/media/usb/x"), "/media/usb");
    EXPECT_EQ(reads, 2);
    // No invalidate here: replacing the source must itself drop the kept mounts, or /media/usb
    // would be answered again.
    roots.replaceMountSource([] { return std::vector<std::string>{"/media"}; });
    EXPECT_EQ(roots.rootOf("/media/usb/x"), "/media");
}

} // namespace Quelmarsh::QmMedia::MediaService
