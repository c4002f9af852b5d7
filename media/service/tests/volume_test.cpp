/*
 * Exercises the Volume record: its empty state, cloning, construction from a root path and the
 * type test by name. The copy test works on heap records from recordOn and ends their lives
 * through release(), while the other tests keep the record on the stack. The two construction
 * tests set up FedMounts before they build the record, once with the folder mounted and once with
 * nothing mounted, to cover both sources of the name.
 */
#include "media/service/volume.h"

#include "framework/filesystem/paths/fnpath.h"

#include "media/database/tests/fedmounts_testsupport.h"

#include <gtest/gtest.h>

#include <sys/statfs.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

// The caller owns the returned record and must release() it. The local reference to the root is
// given up right after setRoot, so from then on the path lives only through what the record itself
// holds.
Volume* recordOn(const char* rootText)
{
    auto* volume = new Volume;
    FNPath* root = FNPath::newFolderFromUtf8(rootText);
    volume->setRoot(root);
    root->release();
    volume->setName(String(u"Samples"));
    volume->setId(0x1a);
    volume->setSerial(0x12345678);
    volume->setFlags(Volume::kHoldsDatabaseFile);
    return volume;
}

} // namespace

TEST(Volume, StartsEmpty)
{
    Volume volume;
    EXPECT_TRUE(volume.getName().isEmpty());
    EXPECT_EQ(volume.getId(), -1);
    EXPECT_EQ(volume.getSerial(), 0);
    EXPECT_EQ(volume.getFlags(), 0);
    EXPECT_EQ(volume.getRoot(), nullptr);
}

// Runs both release orders: in the first round the original goes and the copy is read, in the
// second the reverse. Equal root pointers show that clone shares the path object, so each record
// needs its own hold on it. The count of 1 shows that a clone starts with a single reference,
// whatever the original's count.
TEST(Volume, CopySharesTheRootWhicheverGoesFirst)
{
    for (const bool originalFirst : {true, false})
    {
        Volume* original = recordOn("/Volumes/Samples");
        Volume* copy = original->clone();
        EXPECT_EQ(copy->getRefCount(), 1);
        EXPECT_EQ(copy->getRoot(), original->getRoot());
        EXPECT_EQ(copy->getId(), 0x1a);
        EXPECT_EQ(copy->getSerial(), 0x12345678);
        EXPECT_EQ(copy->getFlags(), Volume::kHoldsDatabaseFile);
        EXPECT_EQ(String(copy->getName()).compare(String(u"Samples")), 0);

        Volume* left = originalFirst ? copy : original;
        (originalFirst ? original : copy)->release();
        // Under AddressSanitizer a root freed with the other record fails here.
        EXPECT_EQ(left->getRoot()->toUtf8String(), "/Volumes/Samples");
        left->release();
    }
}

TEST(Volume, FromARootTheFileSystemKnows)
{
    Testing::FedMounts mounts;
    const std::string mount = mounts.newFolder("Samples");
    mounts.mount({mount});
    FNPath* root = FNPath::newFolderFromUtf8(mount);
    Volume volume(*root);
    root->release();

    ASSERT_NE(volume.getRoot(), nullptr);
    EXPECT_NE(volume.getRoot(), root) << "the record keeps a copy";
    EXPECT_EQ(volume.getRoot()->toUtf8String(), mount);
    EXPECT_EQ(String(volume.getName()).compare(String(u"Samples")), 0)
        << "the mount point's name, without label";
    struct statfs statistics = {};
    ASSERT_EQ(statfs(mount.c_str(), &statistics), 0);
    // Both sides are cast to uint32, so the width and sign of f_type on the platform cannot make
    // equal values differ.
    EXPECT_EQ(static_cast<uint32>(volume.getSerial()), static_cast<uint32>(statistics.f_type));
    EXPECT_EQ(volume.getId(), -1);
    EXPECT_EQ(volume.getFlags(), 0);
}

TEST(Volume, FromARootTheFileSystemCannotNameTakesThePathText)
{
    Testing::FedMounts mounts; // no volume mounted at all
    FNPath* root = FNPath::newFolderFromUtf8("/Volumes/Ghost");
    Volume volume(*root);
    root->release();
    String expected(u"/Volumes/Ghost");
    EXPECT_EQ(String(volume.getName()).compare(expected), 0);
    EXPECT_EQ(volume.getSerial(), 0);
    EXPECT_EQ(volume.getRoot()->toUtf8String(), "/Volumes/Ghost");
}

TEST(Volume, TypeTestAcceptsBaseNamesOnlyWhenAsked)
{
    Volume volume;
    EXPECT_STREQ(volume.isA(), "QmMedia::MediaService::Volume");
    EXPECT_TRUE(volume.isTypeOf("QmMedia::MediaService::Volume", false));
    EXPECT_TRUE(volume.isTypeOf("QmMedia::MediaService::Volume", true));
    for (const char* base : {"CmObject", "FObject"})
    {
        EXPECT_TRUE(volume.isTypeOf(base, true)) << base;
        EXPECT_FALSE(volume.isTypeOf(base, false)) << base;
    }
    // The short name fails even with base names allowed, so callers must pass the qualified name
    // exactly as isA() gives it.
    EXPECT_FALSE(volume.isTypeOf("Volume", true));
}

} // namespace Quelmarsh::QmMedia::MediaService
