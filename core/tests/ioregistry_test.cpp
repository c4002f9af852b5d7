/*
 * Checks how the registry finds or makes the serializers for a type name. Built-in types bring
 * their own, while a composite type gets item serializers put together from its registered fields
 * on the first request and stored for later ones. Nested composites are resolved on the way, so a
 * type that leads back to itself or to an unknown type gets none. The fixture registers the types
 * before the requests are made, and the registry keeps both types and serializers for the rest of
 * the process. The last test goes through the same serializers one field at a time.
 */
#include "core/ioregistry.h"

#include "core/itemcsvio.h"
#include "core/itemdataio.h"
#include "core/mappedfields.h"
#include "core/memorystream.h"
#include "core/tests/typeregistry_testsupport.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Testing::fieldOf;
using Testing::fullRegistrationOf;

// Equality is defaulted on this type and on Outer so that whole values can be compared after a
// round trip.
struct Pair
{
    int32 first = 0;
    String second;
    bool operator==(const Pair&) const = default;
};

struct Outer
{
    uint8 tag = 0;
    Pair pair;
    bool operator==(const Outer&) const = default;
};

// Field types that lead back to the type that holds them; the members only give the
// fields an address, their registered types are what counts.
struct Cyclic
{
    int32 slot = 0;
};

TypeRegistry& types()
{
    return TypeRegistry::instance();
}

// All the fields share one name and one address, and differ only in the declared type. A type may
// be named before it is registered, as A does with B, or without being registered at all.
TypeInfo* registerCyclic(const char* name, std::initializer_list<const char*> fieldTypes)
{
    TypeInfo* type = types().registerType(registrationOf<Cyclic>(name));
    for (const char* fieldType : fieldTypes)
        types().addField(type, fieldOf<&Cyclic::slot>("slot", fieldType));
    return type;
}

class IORegistryItems : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Fields are added once: the tables built from them keep their addresses.
        static bool registered = false;
        // exchange returns the old value, so the first call registers and later ones leave, for
        // instance when the suite is repeated within one process.
        if (std::exchange(registered, true)) return;
        TypeInfo* pair = types().registerType(fullRegistrationOf<Pair>("IOTest::Pair"));
        types().addField(pair, fieldOf<&Pair::first>("first", "int32"));
        types().addField(pair, fieldOf<&Pair::second>("second", "Core::String"));
        TypeInfo* outer = types().registerType(fullRegistrationOf<Outer>("IOTest::Outer"));
        types().addField(outer, fieldOf<&Outer::tag>("tag", "uint8"));
        types().addField(outer, fieldOf<&Outer::pair>("pair", "IOTest::Pair"));

        // The four cyclic shapes: a type that holds itself, two that hold each other, and one that
        // is not on the cycle but leads into it.
        registerCyclic("IOTest::Self", {"int32", "IOTest::Self"});
        registerCyclic("IOTest::A", {"IOTest::B"});
        registerCyclic("IOTest::B", {"int32", "IOTest::A"});
        registerCyclic("IOTest::OnCycle", {"IOTest::A"});
        registerCyclic("IOTest::Unknown", {"IOTest::NoSuchType"});
        types().registerType(registrationOf<Cyclic>("IOTest::NoFields"));
    }
};

TEST_F(IORegistryItems, BuiltinTypesKeepTheirSerializers)
{
    BinaryIO* io = IORegistry::dataIO("int32");
    ASSERT_NE(nullptr, io);
    // A null cast shows that no item serializer was made, and the next line that the one returned
    // is the one stored in the TypeInfo.
    EXPECT_EQ(nullptr, dynamic_cast<ItemDataIO*>(io));
    EXPECT_EQ(types().lookup("int32")->binaryIO.load(), io);
}

TEST_F(IORegistryItems, CompositeTypesGetStoredItemIOsOnFirstRequest)
{
    BinaryIO* data = IORegistry::dataIO("IOTest::Outer");
    TextIO* text = IORegistry::textIO("IOTest::Outer");
    ASSERT_NE(nullptr, dynamic_cast<ItemDataIO*>(data));
    ASSERT_NE(nullptr, dynamic_cast<ItemCSVIO*>(text));
    // The same pointer comes back, so callers share one object made by the first request.
    EXPECT_EQ(data, IORegistry::dataIO("IOTest::Outer"));
    EXPECT_EQ(text, IORegistry::textIO("IOTest::Outer"));
    EXPECT_EQ(data, IORegistry::entry("IOTest::Outer").dataIO);
    // The nested composite got its own on the way.
    EXPECT_NE(nullptr, dynamic_cast<ItemDataIO*>(IORegistry::entry("IOTest::Pair").dataIO));
    EXPECT_NE(nullptr, dynamic_cast<ItemCSVIO*>(IORegistry::entry("IOTest::Pair").textIO));
}

TEST_F(IORegistryItems, NestedCompositeIsWrittenInline)
{
    // The expected bytes are the tag, the int32 7 in little-endian order, the string length 2 as
    // four bytes, and the two characters. The nested pair adds no header or padding, so 11 bytes
    // in all.
    Outer outer{3, {7, "ab"}};
    auto memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
    ASSERT_TRUE(IORegistry::dataIO("IOTest::Outer")->write(&outer, coder));
    const std::vector<uint8> expected{0x03, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b'};
    std::vector<uint8> bytes(memory->size());
    // Writing leaves the position at the end, so the stream has to be rewound before the bytes can
    // be read, and once more before the coder reads the value back.
    memory->rewind();
    memory->stream()->read(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(expected, bytes);

    memory->rewind();
    Outer back;
    ASSERT_TRUE(IORegistry::dataIO("IOTest::Outer")->read(&back, coder));
    EXPECT_EQ(outer, back);
}

TEST_F(IORegistryItems, TypesWithoutAFormGetNoIO)
{
    const char* refused[] = {
        "IOTest::Self",     // a field of its own type
        "IOTest::A",        // through another type
        "IOTest::B",        //
        "IOTest::OnCycle",  // a field whose type cannot have one
        "IOTest::Unknown",  // a field of an unregistered type
        "IOTest::NoFields", // nothing to write
        "IOTest::Missing",  // not registered
    };
    // The second round asks after each name has already been refused once. A failed attempt must
    // not leave a half-made serializer behind that a later request would then find.
    for (int round = 0; round < 2; ++round)
        for (const char* name : refused)
        {
            EXPECT_EQ(nullptr, IORegistry::dataIO(name)) << name;
            EXPECT_EQ(nullptr, IORegistry::textIO(name)) << name;
        }
    for (const char* name : refused)
    {
        EXPECT_EQ(nullptr, IORegistry::entry(name).dataIO) << name;
        EXPECT_EQ(nullptr, IORegistry::entry(name).textIO) << name;
    }
    // Binding by hand meets the same refusal as the registry. After the failed bind, write returns
    // false and does not touch the value or the stream.
    ItemDataIO direct;
    EXPECT_FALSE(direct.bind("IOTest::A"));
    int32 value = 0;
    auto memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
    EXPECT_FALSE(direct.write(&value, coder)); // unbound
}

TEST_F(IORegistryItems, ManyThreadsShareOneItemIO)
{
    // Registered here, so that the threads race to make its IOs.
    struct Racer
    {
        int32 a = 0;
        Pair pair;
    };
    // Registration happens once and before the threads start, so that only the making of the
    // serializers is contested. The check skips it when the test is repeated in one process, as
    // the fields must not be added twice.
    if (!types().isRegistered("IOTest::Racer"))
    {
        TypeInfo* type = types().registerType(registrationOf<Racer>("IOTest::Racer"));
        types().addField(type, fieldOf<&Racer::a>("a", "int32"));
        types().addField(type, fieldOf<&Racer::pair>("pair", "IOTest::Pair"));
    }

    constexpr int kThreads = 8;
    // Sized in advance, so each thread fills its own slot without a lock and no slot moves while
    // others are being written.
    std::vector<BinaryIO*> data(kThreads);
    std::vector<TextIO*> text(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &data, &text]
            {
                data[t] = IORegistry::dataIO("IOTest::Racer");
                text[t] = IORegistry::textIO("IOTest::Racer");
                // Besides the shared name, each thread asks for one of its own, such as
                // IOTest::Racer3, which is not registered. Lookups of different names thus overlap
                // with the making of the shared serializers.
                IORegistry::entry("IOTest::Racer" + std::to_string(t));
            });
    for (std::thread& thread : threads)
        thread.join();
    // Needed before the comparison, because eight null pointers would also be equal to one
    // another.
    ASSERT_NE(nullptr, data[0]);
    ASSERT_NE(nullptr, text[0]);
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(data[0], data[t]);
        EXPECT_EQ(text[0], text[t]);
    }
}

TEST_F(IORegistryItems, FieldLevelOperationsUseTheDeclaredTypesIO)
{
    const MappedFields& fields = types().fieldsOf("IOTest::Outer", 1);
    // Entries come in the order in which the fields were added, so index 0 is the tag and index 1
    // the pair.
    const FieldEntry& tag = fields.entries()[0];
    const FieldEntry& pair = fields.entries()[1];
    Outer outer;

    EXPECT_TRUE(readFieldText(&outer, tag, StringView("42")));
    EXPECT_EQ(42, outer.tag);
    // The field's declared type picks the serializer, so the text of this one field is the
    // comma-joined form of a whole Pair.
    EXPECT_TRUE(readFieldText(&outer, pair, StringView("5,five")));
    EXPECT_EQ((Pair{5, "five"}), outer.pair);

    String text;
    EXPECT_TRUE(writeFieldText(&outer, pair, text));
    EXPECT_EQ("5,five", text);
    // The string still holds the text of the pair; writing replaces it instead of appending.
    EXPECT_TRUE(writeFieldText(&outer, tag, &text));
    EXPECT_EQ("42", text);
    EXPECT_FALSE(writeFieldText(&outer, tag, static_cast<String*>(nullptr)));
    // No text reads as the empty text, which a composite refuses and a number takes as 0.
    EXPECT_FALSE(readFieldText(&outer, pair, static_cast<const String*>(nullptr)));
    // The refused read left the earlier value in place.
    EXPECT_EQ((Pair{5, "five"}), outer.pair);
    // Only the effect is checked here, not the return value: the tag goes from 42 to 0.
    readFieldText(&outer, tag, static_cast<const String*>(nullptr));
    EXPECT_EQ(0, outer.tag);

    auto memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
    EXPECT_TRUE(writeFieldData(&outer, pair, coder));
    memory->rewind();
    Outer back;
    EXPECT_TRUE(readFieldData(&back, pair, coder));
    EXPECT_EQ(outer.pair, back.pair);
    // The stream held a single pair and the read before consumed it, so a second read must report
    // failure.
    EXPECT_FALSE(readFieldData(&back, pair, coder)); // nothing left
}

} // namespace
} // namespace Quelmarsh::Core
