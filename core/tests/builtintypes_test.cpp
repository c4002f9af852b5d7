/*
 * Checks the operations the type registry holds for the built-in types, calling them the way
 * type-erased code does. A test looks up a TypeInfo by name and passes the addresses of real
 * objects to its equals, less or move pointer, or goes through an AnyObject handle that does so.
 * The registry is a single instance shared by the tests, and none of them registers the built-ins
 * first, so a plain lookup is expected to find them. Because the function pointers see only
 * addresses, each call has to pair a name with the C++ type registered under it.
 */
#include "core/builtintypes.h"

#include "base/fuid.h"
#include "core/any.h"
#include "core/anyprop.h"
#include "core/path.h"
#include "core/structures/binarydata.h"
#include "core/structures/lists.h"
#include "core/typeregistry.h"
#include "core/uri.h"
#include "core/valueoperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

// The spelling has to match the registered names exactly. The loops below run over this list, so a
// name added here must also meet their checks: a default instance unless it is "void", and no less
// operation if it starts with "Structures::".
const char* const kBuiltinNames[] = {
    "void",
    "void_ptr",
    "bool",
    "uint8",
    "uint16",
    "uint32",
    "uint64",
    "int8",
    "int16",
    "int32",
    "int64",
    "float",
    "double",
    "char_ptr",
    "tchar_ptr",
    "FUID",
    "Core::String",
    "Core::StringView",
    "Core::Path",
    "Core::URI",
    "Core::AnyObject",
    "Core::AnyProp",
    "Core::AnyProps",
    "Structures::StringList",
    "Structures::Int8List",
    "Structures::UInt8List",
    "Structures::Int16List",
    "Structures::UInt16List",
    "Structures::Int32List",
    "Structures::UInt32List",
    "Structures::Int64List",
    "Structures::UInt64List",
    "Structures::FloatList",
    "Structures::DoubleList",
    "Structures::BinaryData",
};

// The helpers below dereference the result without a check, so they should only be given
// registered names; the first test is the one that asserts the lookup gives no null.
const TypeInfo* builtin(StringView name)
{
    return TypeRegistry::instance().lookup(name);
}

// T must be the type registered under the name, since equals reads both addresses as that type.
// Callers spell T out because deduction would go wrong: the literals in equalAs<uint16>("uint16",
// 7, 7) would otherwise be passed as two ints.
template <class T>
bool equalAs(StringView name, const T& a, const T& b)
{
    return builtin(name)->equals(&a, &b);
}

// Usable only where the type has an ordering. For lists and the other types whose less is null,
// the tests look at the pointer itself instead of calling it.
template <class T>
bool lessAs(StringView name, const T& a, const T& b)
{
    return builtin(name)->less(&a, &b);
}

TEST(BuiltinTypes, AllAreRegisteredWithDefaultsExceptVoid)
{
    // Guards the list itself: a name added or dropped above has to be matched by this count.
    EXPECT_EQ(35u, std::size(kBuiltinNames));
    for (const char* name : kBuiltinNames)
    {
        SCOPED_TRACE(name);
        const TypeInfo* type = builtin(name);
        // A fatal check, because the lines after it dereference the pointer; it ends the test at
        // the first name that is not found.
        ASSERT_NE(nullptr, type);
        EXPECT_TRUE(type->isRegistered());
        EXPECT_EQ(0u, type->baseCount);
        EXPECT_EQ(0u, type->fieldCount);
        EXPECT_EQ(nullptr, type->collectionTraits);
        EXPECT_STREQ("void", type->underlyingType);
        EXPECT_EQ(nullptr, type->relatedType);
        ASSERT_NE(nullptr, type->selfAccessor);
        // The self accessor has to hand back the address it was given. It must not read through
        // it, as an int stands in here for types of quite different sizes.
        int probe = 0;
        EXPECT_EQ(&probe, type->selfAccessor(&probe));
        // Round trip: the wire name made from a type must lead back to the same TypeInfo object,
        // not merely to an equal one.
        EXPECT_EQ(type, TypeRegistry::instance().findByWireName(type->qualifiedWireName()));
        // There are no void objects, so this entry has size 0 and neither a default instance nor
        // operations that make, copy or compare one.
        if (StringView(name) == "void")
        {
            EXPECT_EQ(nullptr, type->defaultInstance.load());
            EXPECT_EQ(nullptr, type->create);
            EXPECT_EQ(nullptr, type->copy);
            EXPECT_EQ(nullptr, type->equals);
            EXPECT_EQ(0u, type->size);
        }
        else
        {
            EXPECT_NE(nullptr, type->defaultInstance.load());
            EXPECT_TRUE(type->ownsDefault);
            EXPECT_NE(nullptr, type->copy);
            EXPECT_NE(nullptr, type->move);
        }
    }
}

TEST(BuiltinTypes, NameHoldersGiveTheRegisteredNames)
{
    EXPECT_STREQ("int32", typeNameOf<int32>());
    // EXPECT_EQ on two char pointers compares the addresses, unlike EXPECT_STREQ, so this checks
    // that both calls return the same buffer.
    EXPECT_EQ(typeNameOf<int32>(), typeNameOf<int32>()); // one holder per type
    EXPECT_STREQ("Core::URI", typeNameOf<URI>());
    EXPECT_STREQ("Structures::BinaryData", typeNameOf<Structures::BinaryData>());
    EXPECT_STREQ("tchar_ptr", typeNameOf<const char16*>());
    EXPECT_EQ(sizeof(URI), TypeRegistry::instance().sizeOf(typeNameOf<URI>()));

    // A holder keeps at most 127 characters, so a name of 200 is cut rather than refused. Names
    // that differ only after that point would give the same text.
    const std::string longName(200, 'n');
    const TypeNameHolder holder(longName.c_str());
    EXPECT_EQ(127u, std::string(holder.get()).size());
}

TEST(BuiltinTypes, NameHoldersFillOnceUnderConcurrentFirstUse)
{
    // constinit demands constant initialization, so no guarded run-time construction happens here
    // and the threads meet in get() itself.
    static constinit TypeNameHolder holder("Concurrent::Name");
    std::vector<const char*> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is already at full size, so the
    // results need no lock. The index is captured by value because the loop goes on changing it.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = holder.get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const char* text : seen)
        EXPECT_STREQ("Concurrent::Name", text);
}

// Offers the operations of double under a name that is already taken. Registration must return the
// existing TypeInfo unchanged; were it overwritten, later users of the shared registry would treat
// String objects as doubles.
TEST(BuiltinTypes, ARepeatedRegistrationKeepsTheFirstOperations)
{
    const TypeInfo* string = builtin("Core::String");
    const CreateFunction create = string->create;
    TypeRegistration other = registrationOf<double>("Core::String");
    EXPECT_EQ(string, TypeRegistry::instance().registerType(other));
    EXPECT_EQ(create, string->create);
    EXPECT_EQ(sizeof(String), string->size);
}

TEST(BuiltinTypes, FloatingPointToleranceIsAbsolute)
{
    // The allowed difference includes 2^-23 but not 2^-22, whatever the size of the operands.
    // Neighbouring floats near 1000 are 2^-14 apart, so at that size two different values can no
    // longer count as equal.
    EXPECT_TRUE(equalAs<float>("float", 1.0f, 1.0f + std::ldexp(1.0f, -23)));
    EXPECT_FALSE(equalAs<float>("float", 1.0f, 1.0f + std::ldexp(1.0f, -22)));
    EXPECT_TRUE(equalAs<double>("double", 1.0, 1.0 + std::ldexp(1.0, -52)));
    EXPECT_FALSE(equalAs<double>("double", 1.0, 1.0 + std::ldexp(1.0, -51)));
    EXPECT_FALSE(equalAs<float>("float", 1000.0f, std::nextafter(1000.0f, 2000.0f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a NaN is not even equal to itself.
    EXPECT_FALSE(equalAs<float>("float", nan, nan));
    EXPECT_FALSE(equalAs<float>("float", nan, 0.0f));
    EXPECT_TRUE(lessAs<double>("double", -1.0, 0.5));
}

TEST(BuiltinTypes, NumberOrder)
{
    // The pairs are picked to expose a wrong signedness: -1 as an unsigned byte would be 255 and
    // sort after 1, while 255 as a signed byte would be -1 and sort before it.
    EXPECT_TRUE(lessAs<int8>("int8", -1, 1));
    EXPECT_FALSE(lessAs<int8>("int8", 1, -1));
    EXPECT_TRUE(lessAs<uint8>("uint8", 1, 255));
    EXPECT_FALSE(lessAs<uint8>("uint8", 255, 1));
    EXPECT_TRUE(lessAs<bool>("bool", false, true));
    EXPECT_FALSE(lessAs<bool>("bool", true, false));
    EXPECT_TRUE(lessAs<int64>("int64", std::numeric_limits<int64>::min(), 0));
    EXPECT_TRUE(lessAs<uint64>("uint64", 0, std::numeric_limits<uint64>::max()));
    EXPECT_TRUE(equalAs<uint16>("uint16", 7, 7));
}

TEST(BuiltinTypes, AddressesCompareAsAddresses)
{
    // Two arrays rather than two pointers to literals, because a compiler may merge equal literals
    // into one address, and this test needs equal text at different addresses.
    const char first[] = "same";
    const char second[] = "same";
    const char* a = first;
    const char* b = second;
    EXPECT_FALSE(equalAs<const char*>("char_ptr", a, b));
    EXPECT_TRUE(equalAs<const char*>("char_ptr", a, a));
    // The layout of the two arrays is not known, so the expected order is worked out from the
    // pointers themselves.
    EXPECT_EQ(a < b, lessAs<const char*>("char_ptr", a, b));
    void* p = &a;
    void* q = &b;
    EXPECT_EQ(p < q, lessAs<void*>("void_ptr", p, q));
    EXPECT_FALSE(equalAs<void*>("void_ptr", p, q));
}

TEST(BuiltinTypes, TextOrder)
{
    EXPECT_TRUE(lessAs<String>("Core::String", "ab", "abc"));
    EXPECT_TRUE(lessAs<String>("Core::String", "abc", "abd"));
    EXPECT_FALSE(lessAs<String>("Core::String", "abd", "abc"));
    EXPECT_TRUE(lessAs<String>("Core::String", "a", "\xC3\xA9")); // bytes compare unsigned
    EXPECT_TRUE(equalAs<String>("Core::String", "x", "x"));
    // Both views lie in one buffer, at offsets 0 and 3, and the first is not followed by a NUL.
    // They are equal only if the comparison goes by length and content instead of address or
    // terminator.
    const std::string backing = "abcabc";
    EXPECT_TRUE(equalAs<StringView>("Core::StringView", StringView(backing).substr(0, 3),
                                    StringView(backing).substr(3)));
    EXPECT_TRUE(lessAs<StringView>("Core::StringView", "ab", "abc"));
    EXPECT_TRUE(lessAs<Path>("Core::Path", Path("/a"), Path("/b")));
    // Backslash and slash give the same path once a Path has been made from them.
    EXPECT_TRUE(equalAs<Path>("Core::Path", Path("a\\b"), Path("a/b")));
}

TEST(BuiltinTypes, UriOrderGoesPartByPart)
{
    EXPECT_TRUE(lessAs<URI>("Core::URI", URI("/a?x"), URI("/a?y")));
    EXPECT_FALSE(lessAs<URI>("Core::URI", URI("/a?y"), URI("/a?x")));
    // The scheme decides before the path does: a sorts before b although /z sorts after /a.
    EXPECT_TRUE(lessAs<URI>("Core::URI", URI("a:/z"), URI("b:/a")));
    // Schemes compare without regard to case.
    EXPECT_TRUE(equalAs<URI>("Core::URI", URI("s://h/p?q#f"), URI("S://h/p?q#f")));
    // An absent query and an empty one are different, so the lone question mark matters.
    EXPECT_FALSE(equalAs<URI>("Core::URI", URI("/p#f"), URI("/p?#f")));
}

TEST(BuiltinTypes, Lists)
{
    using Structures::DoubleList;
    // Elements of floating-point lists compare with the same tolerance as single values, so a
    // difference of 2^-52 passes and one of 2^-51 does not.
    EXPECT_TRUE(equalAs<DoubleList>("Structures::DoubleList", {1.0, 2.0}, {1.0 + std::ldexp(1.0, -52), 2.0}));
    EXPECT_FALSE(equalAs<DoubleList>("Structures::DoubleList", {1.0, 2.0}, {1.0}));
    EXPECT_FALSE(equalAs<DoubleList>("Structures::DoubleList", {1.0}, {1.0 + std::ldexp(1.0, -51)}));
    EXPECT_TRUE(
        equalAs<Structures::FloatList>("Structures::FloatList", {1.0f}, {1.0f + std::ldexp(1.0f, -23)}));
    EXPECT_TRUE(equalAs<Structures::StringList>("Structures::StringList", {"a", "b"}, {"a", "b"}));
    EXPECT_FALSE(equalAs<Structures::StringList>("Structures::StringList", {"a", "b"}, {"b", "a"}));
    EXPECT_TRUE(equalAs<Structures::BinaryData>("Structures::BinaryData", {{1, 2}}, {{1, 2}}));
    EXPECT_FALSE(equalAs<Structures::BinaryData>("Structures::BinaryData", {{1, 2}}, {{1}}));
    for (const char* name : kBuiltinNames)
    {
        if (StringView(name).starts_with("Structures::"))
        {
            EXPECT_EQ(nullptr, builtin(name)->less) << name;
        }
    }
    for (const char* name : {"Core::AnyProp", "Core::AnyProps", "void"})
    {
        EXPECT_EQ(nullptr, builtin(name)->equals) << name;
        EXPECT_EQ(nullptr, builtin(name)->less) << name;
    }

    // Through a type-erased handle, ordering a list finds no operation.
    AnyObject a = AnyObject::create(builtin("Structures::Int32List"));
    // The first list stays empty and this one gets an element, so the two differ. Both directions
    // must still give false, which means that a false from less does not imply equality or the
    // reverse order.
    AnyObject b = AnyObject::create(builtin("Structures::Int32List"));
    static_cast<Structures::Int32List*>(b.value())->push_back(1);
    EXPECT_FALSE(AnyObject::less(a, b));
    EXPECT_FALSE(AnyObject::less(b, a));
}

TEST(BuiltinTypes, FuidOrderIsByBytes)
{
    // The first id is larger in each byte but the leading one, where 0x01 is below 0x02, so the
    // order must be settled from the most significant byte of the first word.
    FUID first(0x01FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    FUID second(0x02000000, 0, 0, 0);
    EXPECT_TRUE(lessAs<FUID>("FUID", first, second));
    EXPECT_FALSE(lessAs<FUID>("FUID", second, first));
    EXPECT_TRUE(equalAs<FUID>("FUID", second, FUID(0x02000000, 0, 0, 0)));
    EXPECT_FALSE(equalAs<FUID>("FUID", second, FUID(0x02000000, 0, 0, 1)));
    const FUID* empty = static_cast<const FUID*>(builtin("FUID")->defaultInstance.load());
    EXPECT_TRUE(equalAs<FUID>("FUID", *empty, FUID()));
}

TEST(BuiltinTypes, TypeErasedValueTypesCopyTheirContent)
{
    // An AnyObject is itself a registered type, so one handle can hold another. Copying the inner
    // handle must copy the string it holds: the contents are equal but the addresses differ.
    const TypeInfo* handleType = builtin("Core::AnyObject");
    AnyObject inner = AnyObject::create(builtin("Core::String"));
    *static_cast<String*>(inner.value()) = "held";
    AnyObject outer = AnyObject::create(handleType);
    outer.copyIn(&inner);
    const auto* copied = static_cast<const AnyObject*>(outer.value());
    EXPECT_TRUE(AnyObject::equals(inner, *copied));
    EXPECT_NE(inner.value(), copied->value());
    EXPECT_TRUE(handleType->equals(&inner, copied));

    const TypeInfo* uriType = builtin("Core::URI");
    URI moved("s://h/p?q#f");
    URI target;
    // The source comes first and the target second. Only the target is checked, as nothing is
    // promised here about the state left in the source.
    uriType->move(&moved, &target);
    EXPECT_EQ(URI("s://h/p?q#f"), target);
}

} // namespace
} // namespace Quelmarsh::Core
