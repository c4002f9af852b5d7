/*
 * Tests a registry that keeps two counts for each watched path: kind 0 counts requests and kind 1
 * counts registrations. watchPath returns true when it creates the entry, and unWatchPath returns
 * true when it brings both counts to zero and so ends the entry. The tests follow these return
 * values through balanced and surplus calls, paths that differ in case, and two threads working on
 * the same paths.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "media/model/pathwatchregistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Quelmarsh::Testing::nativePath;

IPath2* face(const Quelmarsh::Testing::Ref<FNPath>& path)
{
    return path->asInterface();
}

TEST(PathWatchRegistry, CountsRequestsAndRegistrationsPerPath)
{
    PathWatchRegistry registry;
    auto path = nativePath("/Vol/Lib", kPathFolder);

    EXPECT_TRUE(registry.watchPath(face(path), 0));
    EXPECT_FALSE(registry.watchPath(face(path), 0));
    EXPECT_FALSE(registry.watchPath(face(path), 1));
    EXPECT_TRUE(registry.isWatched(face(path)));

    // The entry holds two requests and one registration. Two removals of kind 0 leave the
    // registration, so only the removal of kind 1 ends the watch.
    EXPECT_FALSE(registry.unWatchPath(face(path), 0));
    EXPECT_FALSE(registry.unWatchPath(face(path), 0));
    EXPECT_TRUE(registry.unWatchPath(face(path), 1));
    EXPECT_FALSE(registry.isWatched(face(path)));
    EXPECT_FALSE(registry.unWatchPath(face(path), 0)) << "no entry";
    EXPECT_FALSE(registry.watchPath(nullptr, 0));
}

TEST(PathWatchRegistry, SurplusRemovalOfOneKindKeepsTheOther)
{
    PathWatchRegistry registry;
    auto path = nativePath("/Vol/Lib", kPathFolder);
    registry.watchPath(face(path), 0);
    registry.watchPath(face(path), 0);

    // No registration exists, so the count stays at 0 instead of falling to -1.
    EXPECT_FALSE(registry.unWatchPath(face(path), 1));
    int64 requests = -1;
    int64 registrations = -1;
    ASSERT_TRUE(registry.getCounts(face(path), requests, registrations));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(registrations, 0);
    // The surplus did not leave a debt: one registration and its removal end nothing.
    registry.watchPath(face(path), 1);
    EXPECT_FALSE(registry.unWatchPath(face(path), 1));
    EXPECT_TRUE(registry.isWatched(face(path)));
}

TEST(PathWatchRegistry, PathsDifferingInCaseAreTwoEntries)
{
    PathWatchRegistry registry;
    EXPECT_TRUE(registry.watchPath(face(nativePath("/Vol/Lib", kPathFolder)), 0));
    EXPECT_TRUE(registry.watchPath(face(nativePath("/vol/lib", kPathFolder)), 0));
    EXPECT_EQ(registry.countEntries(), 2);
    // This is a new path object with the same text, so entries are found by text and not by object
    // address.
    EXPECT_TRUE(registry.unWatchPath(face(nativePath("/vol/lib", kPathFolder)), 0));
    EXPECT_TRUE(registry.isWatched(face(nativePath("/Vol/Lib", kPathFolder))));

    // The order of the texts by their units, with case: 'V' (0x56) before 'v' (0x76).
    EXPECT_TRUE(pathTextLess(face(nativePath("/Vol/b")), face(nativePath("/vol/a"))));
    EXPECT_FALSE(pathTextLess(face(nativePath("/vol/a")), face(nativePath("/Vol/b"))));
    EXPECT_FALSE(pathTextLess(face(nativePath("/a")), face(nativePath("/a"))));
    // Null sorts before a path.
    EXPECT_TRUE(pathTextLess(nullptr, face(nativePath("/a"))));
}

TEST(PathWatchRegistry, WatchesFromSeveralThreads)
{
    PathWatchRegistry registry;
    std::vector<std::thread> threads;
    // Each thread works with one kind, and both go through the same 20 paths ten times. Every add
    // has its removal, so no entry may remain, however the threads interleave.
    for (int kind = 0; kind < 2; ++kind)
        threads.emplace_back(
            [&registry, kind]
            {
                for (int i = 0; i < 200; ++i)
                {
                    auto path = nativePath("/Vol/F" + std::to_string(i % 20), kPathFolder);
                    registry.watchPath(path->asInterface(), kind);
                    registry.unWatchPath(path->asInterface(), kind);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(registry.countEntries(), 0);
}

} // namespace
} // namespace Quelmarsh::QmMedia
