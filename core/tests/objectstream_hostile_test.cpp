#include "core/objectreader.h"

#include "core/memorystream.h"
#include "core/tests/objectstream_fixtures.h"
#include "core/typeregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// From the sanitizer runtimes; g++ ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#define QM_HAVE_MALLOC_HOOKS 1
#endif

namespace Quelmarsh::Core
{
namespace
{

using namespace Fixtures;

// One root of each shape: fields of several forms, and children in two slots.
const Bytes kGadgetStream = kGadget +
                            Bytes{0x03, 0x30, 0x07, 0x00, 0x00, 0x00, 0x31, 0x02, 0x00, 0x00, 0x00,
                                  'h',  'i',  0x36, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E} +
                            kEnd;
const Bytes kHolderStream = kHolder + Bytes{0x01, 0x30, 0x01, 0x00, 0x00, 0x00, 'L'} + kLeaf +
                            Bytes{0x01, 0x30, 0x01, 0x00, 0x00, 0x00} + kEnd + kLeaf + Bytes{0x00} + kEnd +
                            kLeaf + Bytes{0x00} + kEnd + kEnd;

// A chain of `depth` nodes, each inside the one before.
Bytes nodeChain(std::size_t depth)
{
    Bytes bytes;
    for (std::size_t i = 0; i < depth; ++i)
        bytes = bytes + kNode + Bytes{0x00};
    for (std::size_t i = 0; i < depth; ++i)
        bytes = bytes + kEnd;
    return bytes;
}

TEST(ObjectStreamHostile, EveryProperPrefixReadsAsNoObject)
{
    for (const Bytes* stream : {&kGadgetStream, &kHolderStream})
    {
        ASSERT_EQ(1u, readObjects(*stream).size()) << (stream == &kGadgetStream ? "gadget" : "holder");
        for (std::size_t length = 0; length < stream->size(); ++length)
            EXPECT_TRUE(readObjects(Bytes(stream->begin(), stream->begin() + length)).empty()) << length;
    }
}

// Whatever comes of a flipped byte, nothing crashes or leaks (the sanitizers watch), and
// what is read writes and reads back the same.
TEST(ObjectStreamHostile, FlippedBytesNeverCrashOrLeak)
{
    for (const Bytes* stream : {&kGadgetStream, &kHolderStream})
        for (std::size_t at = 0; at < stream->size(); ++at)
            for (uint8 mask : {0x01, 0x02, 0x10, 0x20, 0x80, 0xFF})
                for (uint8 flags : {0, 2})
                {
                    Bytes input = Bytes{flags} + *stream;
                    input[at + 1] ^= mask;
                    EXPECT_TRUE(readHostileInput(input.data(), input.size())) << at << " " << int(mask);
                }
}

TEST(ObjectStreamHostile, NamesThatAreNotRegisteredUnderThePrefixGiveNoObject)
{
    EXPECT_TRUE(readObjects(Bytes{0x0A, 0x04} + "Nope" + kEnd).empty());
    EXPECT_TRUE(readObjects(kGadget + Bytes{0x00} + kEnd, 0, "").empty()); // the prefix is missing
    EXPECT_TRUE(readObjects(Bytes{0x0A, 0x04} + "Leaf" + Bytes{0x00} + kEnd).empty());  // not the wire name
    EXPECT_TRUE(readObjects(Bytes{0x0A, 0x05} + "Loose" + Bytes{0x00} + kEnd).empty()); // cannot be made
    EXPECT_TRUE(readObjects(Bytes{0x0A, 0x00} + kEnd).empty());
    // An unknown child frees its parent.
    EXPECT_TRUE(readObjects(kHolder + Bytes{0x00} + Bytes{0x0A, 0x04} + "Nope" + kEnd + kEnd).empty());
}

TEST(ObjectStreamHostile, FieldBytesOutsideThePlainTableGiveNoObject)
{
    const std::size_t tableSize =
        TypeRegistry::instance().fieldsOf(fixtureType("Fx::Gadget"), 1).entries().size();
    ASSERT_EQ(7u, tableSize);
    EXPECT_TRUE(readObjects(kGadget + Bytes{0x01, 0x2F, 0x00} + kEnd).empty());
    EXPECT_TRUE(readObjects(kGadget + Bytes{0x01, uint8(0x30 + tableSize), 0x00} + kEnd).empty());
    EXPECT_EQ(1u, readObjects(kGadget + Bytes{0x01, uint8(0x30 + tableSize - 1), 0, 0, 0, 0} + kEnd).size());
    // Inside a child, the whole tree goes.
    EXPECT_TRUE(readObjects(kHolder + Bytes{0x00} + kLeaf + Bytes{0x01, 0x31} + kEnd + kEnd).empty());
}

TEST(ObjectStreamHostile, NestingPastTheBoundGivesNoObject)
{
    EXPECT_EQ(1u, readObjects(nodeChain(ObjectReader::kMaxDepth)).size());
    EXPECT_TRUE(readObjects(nodeChain(ObjectReader::kMaxDepth + 1)).empty());
    EXPECT_TRUE(readObjects(nodeChain(10 * ObjectReader::kMaxDepth)).empty());
}

TEST(ObjectStreamHostile, ChildWithoutAFittingSlotGivesNoObject)
{
    // Node children in a holder, and a child of a type without slots.
    EXPECT_TRUE(readObjects(kHolder + Bytes{0x00} + kNode + Bytes{0x00} + kEnd + kEnd).empty());
    EXPECT_TRUE(readObjects(kGadget + Bytes{0x00} + kLeaf + Bytes{0x00} + kEnd + kEnd).empty());
}

#ifdef QM_HAVE_MALLOC_HOOKS
std::atomic<std::size_t> largestAllocation{0};
void noteAllocation(const volatile void*, std::size_t size)
{
    std::size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size))
    {
    }
}
void noteFree(const volatile void*) {}
#endif

TEST(ObjectStreamHostile, HugeTextPrefixAllocatesNothingLarge)
{
#ifdef QM_HAVE_MALLOC_HOOKS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&noteAllocation, &noteFree) != 0;
    ASSERT_TRUE(hooked);
    const Bytes bytes = kGadget + Bytes{0x01, 0x31, 0xFF, 0xFF, 0xFF, 0xFF} + kEnd;
    largestAllocation = 0;
    const std::vector<Owned> roots = readObjects(bytes);
    EXPECT_LT(largestAllocation.load(), std::size_t(1) << 20);
    // The refused text leaves the field empty, and the end marker still closes the object.
    ASSERT_EQ(1u, roots.size());
    EXPECT_EQ("", roots[0].as<Gadget>().name);
#else
    GTEST_SKIP() << "needs the sanitizers' allocation hooks";
#endif
}

TEST(ObjectStreamHostile, ReaderOpenedAgainReadsAGoodStream)
{
    registerFixtureTypes(); // the types read must be known even when this case runs first
    const Bytes bad = kHolder + Bytes{0x00} + kLeaf + Bytes{0x01, 0x40} + kEnd + kEnd;
    IBStream* badStream = createReadOnlyStream(bad.data(), bad.size());
    ObjectReader reader;
    reader.open(badStream, 0);
    badStream->release();
    reader.setTypePrefix("Fx");
    EXPECT_TRUE(reader.read().isEmpty());

    IBStream* goodStream = createReadOnlyStream(kHolderStream.data(), kHolderStream.size());
    reader.open(goodStream, 0);
    goodStream->release();
    reader.setTypePrefix("Fx");
    Owned holder(reader.read());
    ASSERT_TRUE(holder);
    EXPECT_EQ("L", holder.as<Holder>().label);
    EXPECT_EQ(2u, holder.as<Holder>().leaves.items.size());
}

struct Immortal
{
    int32 value = 0;
};

TEST(ObjectStreamHostile, TypeThatCannotBeDestroyedIsNotMade)
{
    TypeRegistration registration;
    registration.name = "Fx::Immortal";
    registration.create = [] { return static_cast<void*>(new Immortal()); };
    TypeRegistry::instance().registerType(registration);
    EXPECT_TRUE(readObjects(Bytes{0x0A, 0x08} + "Immortal" + kEnd).empty());
}

// The saved fuzz corpus: inputs that once found new paths through the reader.
TEST(ObjectStreamHostile, SavedFuzzCorpusReplays)
{
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(QM_CORE_CORPUS_DIR))
    {
        std::ifstream in(file.path(), std::ios::binary);
        const Bytes input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(readHostileInput(input.data(), input.size())) << file.path();
        ++files;
    }
    EXPECT_GE(files, 10u);
}

} // namespace
} // namespace Quelmarsh::Core
