/*
 * Tests the parts of FFileSystem that need no real disk: the answers of the base class, the block
 * copy between two file systems and the counting of items through an iterator. File systems in
 * memory serve as both ends of a copy. What is written goes to a memory stream first and reaches
 * the item map only in closeStream, so the tests look at the map after the copy has closed its
 * streams. A recording hook shows which progress values were reported and can cancel at a chosen
 * one.
 */
#include "cm/cmtime.h"
#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <map>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Overrides nothing but clone, so the calls in the test below reach the base class.
class EmptyFileSystem : public FFileSystem
{
public:
    EmptyFileSystem* clone() const override { return nullptr; }
};

TEST(FileSystemBase, AnswersOfAFileSystemThatImplementsNothing)
{
    Ref<EmptyFileSystem> system(new EmptyFileSystem);
    Ref<FPath> path(new FPath(u"/a/b"));
    String name(u"x");
    CmTime modified;
    CmTime created;
    EXPECT_TRUE(system->getDates(path.get(), modified, created));
    EXPECT_TRUE(system->makeLegalName(name, 0, true));
    EXPECT_TRUE(system->isWritable(path.get()));
    EXPECT_TRUE(system->setWritable(path.get(), false));

    // Whatever needs a store behind it answers false, null or 0, so a subclass that leaves a
    // method out reports failure. The four calls above answer true instead.
    EXPECT_EQ(system->openReadStream(path.get(), 1), nullptr);
    EXPECT_EQ(system->openWriteStream(path.get(), 1), nullptr);
    EXPECT_FALSE(system->closeStream(nullptr));
    EXPECT_FALSE(system->removeFile(path.get()));
    EXPECT_FALSE(system->exists(path.get()));
    EXPECT_FALSE(system->rename(path.get(), u"c"));
    EXPECT_FALSE(system->move(path.get(), path.get(), false));
    EXPECT_EQ(system->copy(path.get(), path.get(), nullptr, 0), nullptr);
    EXPECT_FALSE(system->createFolder(path.get()));
    EXPECT_FALSE(system->setCurrentFolder(path.get()));
    EXPECT_FALSE(system->getVolumeName(path.get(), name));
    EXPECT_FALSE(system->removeFolder(path.get(), true));
    EXPECT_EQ(system->getSize(path.get()), 0);
    EXPECT_EQ(system->getStreamSize(nullptr), 0);
    EXPECT_EQ(system->reservedQuery(), 0);
    EXPECT_FALSE(system->reservedPathQuery(path.get()));
    EXPECT_EQ(system->createIterator(path.get(), true, true), nullptr);
    EXPECT_EQ(system->countItems(path.get(), true, true, nullptr), 0);
}

// Files in memory with a folder listing, and a read that can be made to fail after
// the first block.
class MemoryFileSystem : public FFileSystem
{
public:
    MemoryFileSystem* clone() const override { return nullptr; }

    struct Item
    {
        std::string content;
        // Read by the iterator alone, to choose the kind of the path it hands out.
        bool folder = false;
    };

    FStream* openReadStream(FPath* path, int32, int32*) override
    {
        auto found = items.find(key(path));
        if (found == items.end()) return nullptr;
        if (failReadsAfterFirstBlock) return new FailingStream(found->second.content);
        auto* stream = new FMemoryStream;
        stream->writeRaw(found->second.content.data(), static_cast<int32>(found->second.content.size()));
        // The write left the position at the end; without this seek the first read would find
        // nothing.
        stream->seek(0, 0);
        return stream;
    }
    // Only notes the key the stream belongs to. The item appears, or loses its old content, when
    // closeStream runs, so exists still answers false for a new file while it is being written.
    FStream* openWriteStream(FPath* path, int32, int32*) override
    {
        auto* stream = new FMemoryStream;
        writing[stream] = key(path);
        return stream;
    }
    // A stream found in writing was made by openWriteStream, which is why the cast to
    // FMemoryStream holds; its bytes replace the item's content or create the item. A read stream
    // is just released. The bytes have to be taken before the release, which may end the stream's
    // life.
    bool closeStream(FStream* stream) override
    {
        auto open = writing.find(stream);
        if (open != writing.end())
        {
            auto* memory = static_cast<FMemoryStream*>(stream);
            items[open->second].content.assign(reinterpret_cast<char*>(memory->getData()),
                                               static_cast<size_t>(memory->getSize()));
            // Forgets the pointer, so that a later read stream at the same address is not taken
            // for this one.
            writing.erase(open);
        }
        stream->release();
        return true;
    }
    bool exists(FPath* path) override { return items.count(key(path)) != 0; }
    bool removeFile(FPath* path) override { return items.erase(key(path)) != 0; }
    int64 getSize(FPath* path) override
    {
        auto found = items.find(key(path));
        return found == items.end() ? 0 : static_cast<int64>(found->second.content.size());
    }
    // Both flags are ignored and one level is listed, so a recursive count needs a further
    // iterator for each subfolder.
    FFileIterator* createIterator(FPath* folder, bool, bool) override { return new Iterator(*this, folder); }

    static std::string key(FPath* path) { return path->toUtf8String(); }

    std::map<std::string, Item> items;
    std::map<FStream*, std::string> writing;
    bool failReadsAfterFirstBlock = false;

private:
    class FailingStream : public FMemoryStream
    {
    public:
        explicit FailingStream(const std::string& content)
        {
            writeRaw(content.data(), static_cast<int32>(content.size()));
            seek(0, 0);
        }
        // The first call reads normally and each later one answers -1, however many bytes the
        // first one took.
        int64 readRaw(void* buffer, int32 size) override
        {
            if (reads++ > 0) return -1;
            return FMemoryStream::readRaw(buffer, size);
        }
        int32 reads = 0;
    };

    class Iterator : public FFileIterator
    {
    public:
        Iterator(MemoryFileSystem& system, FPath* folder) : FFileIterator(folder)
        {
            // The closing slash limits the match to real children: for /f the prefix is /f/, which
            // takes /f/a and /f/sub. The item /f/sub/c has another slash after the prefix and is
            // left out.
            const std::string prefix = key(folder) + "/";
            for (const auto& [name, item] : system.items)
                if (name.rfind(prefix, 0) == 0 && name.find('/', prefix.size()) == std::string::npos)
                    children.emplace_back(name, item.folder);
        }
        // Each step refills the one path held by the iterator. A returned pointer therefore shows
        // the next child after the next call, and the caller must not release it.
        FPath* next() override
        {
            if (index >= children.size()) return nullptr;
            String text;
            text.fromUTF8(children[index].first.c_str());
            text.toWideString();
            item.setText(text.text16(), children[index].second ? kPathFolder : kPathFile);
            ++index;
            return &item;
        }
        void reset() override { index = 0; }

    private:
        std::vector<std::pair<std::string, bool>> children;
        size_t index = 0;
        FPath item;
    };
};

class CopyBetween : public ::testing::Test
{
protected:
    // Answers the target path itself on success and null on failure. Both paths are kept in the
    // fixture, so that a test can compare the returned pointer with target after the call.
    FPath* copy(const char16* from, const char16* to, ProgressHook* hook, bool overwrite)
    {
        source = Ref<FPath>(new FPath(from));
        target = Ref<FPath>(new FPath(to));
        return FFileSystem::copyFileBetween(sourceSystem.get(), source.get(), targetSystem.get(),
                                            target.get(), hook, overwrite, 0);
    }

    Ref<MemoryFileSystem> sourceSystem{new MemoryFileSystem};
    Ref<MemoryFileSystem> targetSystem{new MemoryFileSystem};
    Ref<FPath> source;
    Ref<FPath> target;
};

TEST_F(CopyBetween, CopiesInBlocksAndReports)
{
    const std::string bytes = bytePattern(150000);
    sourceSystem->items["/s/song.wav"].content = bytes;
    Ref<RecordingHook> hook(new RecordingHook);
    hook->setDivisor(2);
    FPath* copied = copy(u"/s/song.wav", u"/t/x.wav", hook.get(), false);
    EXPECT_EQ(copied, target.get());
    EXPECT_EQ(targetSystem->items["/t/x.wav"].content, bytes);
    EXPECT_EQ(hook->minimum, 0);
    // The divisor scales what the hook sees: 150000 bytes / 2 = 75000. Blocks of 65536 bytes show
    // up as 32768 and 65536, and the remaining 18928 bytes bring the value to 75000.
    EXPECT_EQ(hook->maximum, 75000);
    EXPECT_EQ(hook->values, (std::vector<int32>{0, 32768, 65536, 75000}));
    EXPECT_EQ(hook->text, u"Copying File: song.wav");
    EXPECT_FALSE(hook->isRunning());
    EXPECT_EQ(hook->getCancelFlag(), nullptr) << "the copy takes its own flag back";
}

TEST_F(CopyBetween, AnEmptySourceLeavesTheHookAlone)
{
    sourceSystem->items["/s/empty"].content = "";
    Ref<RecordingHook> hook(new RecordingHook);
    FPath* copied = copy(u"/s/empty", u"/t/empty", hook.get(), false);
    EXPECT_EQ(copied, target.get());
    EXPECT_TRUE(targetSystem->exists(target.get()));
    // The target was created all the same, but with no bytes to copy the hook gets neither a value
    // nor a text.
    EXPECT_TRUE(hook->values.empty());
    EXPECT_EQ(hook->maximum, -1);
    EXPECT_TRUE(hook->text.empty());
}

TEST_F(CopyBetween, WithoutOverwriteAnExistingTargetStays)
{
    sourceSystem->items["/s/a"].content = "new";
    targetSystem->items["/t/a"].content = "old";
    FPath* copied = copy(u"/s/a", u"/t/a", nullptr, false);
    EXPECT_EQ(copied, nullptr);
    EXPECT_EQ(targetSystem->items["/t/a"].content, "old");
    EXPECT_EQ(sourceSystem->items["/s/a"].content, "new");
    // The same two paths again; only the overwrite flag differs from the refused copy.
    copied = copy(u"/s/a", u"/t/a", nullptr, true);
    EXPECT_EQ(copied, target.get());
    EXPECT_EQ(targetSystem->items["/t/a"].content, "new");
    // Overwrite does not help when the source is missing.
    EXPECT_EQ(copy(u"/s/missing", u"/t/b", nullptr, true), nullptr);
}

TEST_F(CopyBetween, ACancelInTheLastBlockRemovesTheTarget)
{
    sourceSystem->items["/s/a"].content = bytePattern(100000);
    Ref<RecordingHook> hook(new RecordingHook);
    // 100000 is the whole size, reported after the second block. The cancel thus comes when
    // nothing is left to copy, and the copy must still fail and take the target away.
    hook->cancelAt = 100000;
    EXPECT_EQ(copy(u"/s/a", u"/t/a", hook.get(), false), nullptr);
    EXPECT_FALSE(targetSystem->exists(target.get()));
    EXPECT_EQ(hook->values.back(), 100000);

    // A flag of the caller's own is kept.
    bool own = false;
    Ref<RecordingHook> second(new RecordingHook);
    second->setCancelFlag(&own);
    // The value after the first block, so this copy stops halfway.
    second->cancelAt = 65536;
    EXPECT_EQ(copy(u"/s/a", u"/t/a", second.get(), false), nullptr);
    // The cancel arrives in the caller's flag, which stays attached to the hook after the copy.
    EXPECT_TRUE(own);
    EXPECT_EQ(second->getCancelFlag(), &own);
}

TEST_F(CopyBetween, AFailingReadRemovesTheTarget)
{
    sourceSystem->items["/s/a"].content = bytePattern(100000);
    // 100000 bytes take two blocks of up to 65536, so the copy has data in hand when its second
    // read fails.
    sourceSystem->failReadsAfterFirstBlock = true;
    EXPECT_EQ(copy(u"/s/a", u"/t/a", nullptr, false), nullptr);
    EXPECT_FALSE(targetSystem->exists(target.get()));
}

TEST(FileSystemBase, CountsItemsThroughItsIterator)
{
    Ref<MemoryFileSystem> system(new MemoryFileSystem);
    system->items["/f/a"].content = "12";
    system->items["/f/b"].content = "345";
    system->items["/f/sub"].folder = true;
    system->items["/f/sub/c"].content = "6789";
    Ref<FPath> folder(new FPath(u"/f", kPathFolder));
    struct Case
    {
        bool countFolders;
        bool recursive;
        int32 count;
        int64 bytes;
    };
    // With folders and recursion a, b, sub and c make 4 items. Leaving folders out gives 3, and
    // the bytes stay 2 + 3 + 4 = 9, as a folder adds none. Without recursion only a and b remain,
    // with 2 + 3 = 5 bytes.
    for (const Case& c : {Case{true, true, 4, 9}, Case{false, true, 3, 9}, Case{false, false, 2, 5}})
    {
        int64 bytes = 0;
        EXPECT_EQ(system->countItems(folder.get(), c.countFolders, c.recursive, &bytes), c.count);
        EXPECT_EQ(bytes, c.bytes);
    }
}

} // namespace
} // namespace Quelmarsh
