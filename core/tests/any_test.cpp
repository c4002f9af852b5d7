/*
 * Checks typed value handles, the per-field property sets built on them and the id map. The
 * suite's set-up fills the process-wide TypeRegistry once, with some types lacking an operation;
 * the tests then look types up by name and read values through untyped pointers. A cast is
 * therefore right only when it names the C++ type registered under that name. The id map test
 * needs none of these types and runs without the fixture.
 */
#include "core/any.h"
#include "core/anyprop.h"
#include "core/identitymap.h"
#include "core/typeregistry.h"

#include "core/tests/typeregistry_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Testing::fieldOf;
using Testing::fullRegistrationOf;

// Its default instance differs from all-zero fields only in b, so b tells a value taken from the
// default instance (7) from a freshly made one (0).
struct Record
{
    int32 a = 0;
    int32 b = 7; // the default instance holds 7
    std::string text;
};

class AnyValues : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. The reduced types are made by clearing one
    // function pointer in a local registration before it is handed to the registry.
    static void SetUpTestSuite()
    {
        TypeRegistry::instance().registerType(fullRegistrationOf<int32>("AnyTest::Int32"));
        TypeRegistry::instance().registerType(fullRegistrationOf<uint32>("AnyTest::UInt32"));
        TypeRegistry::instance().registerType(fullRegistrationOf<double>("AnyTest::Double"));
        TypeRegistry::instance().registerType(fullRegistrationOf<std::string>("AnyTest::Text"));
        TypeRegistration unordered = fullRegistrationOf<int32>("AnyTest::Unordered");
        unordered.less = nullptr;
        TypeRegistry::instance().registerType(unordered);
        TypeRegistration noEquals = fullRegistrationOf<int32>("AnyTest::NoEquals");
        noEquals.equals = nullptr;
        TypeRegistry::instance().registerType(noEquals);
        TypeRegistration copyOnly = fullRegistrationOf<std::string>("AnyTest::CopyOnly");
        copyOnly.move = nullptr;
        TypeRegistry::instance().registerType(copyOnly);
        TypeRegistration noDestroy = fullRegistrationOf<int32>("AnyTest::NoDestroy");
        noDestroy.destroy = nullptr;
        TypeRegistry::instance().registerType(noDestroy);

        // Fields are added in the order a, b, text, which gives them the indexes 0, 1 and 2 that
        // the property tests use. Their types are named by text and are registered above.
        TypeInfo* record = TypeRegistry::instance().registerType(registrationOf<Record>("AnyTest::Record"));
        TypeRegistry::instance().addField(record, fieldOf<&Record::a>("a", "AnyTest::Int32"));
        TypeRegistry::instance().addField(record, fieldOf<&Record::b>("b", "AnyTest::Int32"));
        TypeRegistry::instance().addField(record, fieldOf<&Record::text>("text", "AnyTest::Text"));
    }

    static const TypeInfo* type(StringView name) { return TypeRegistry::instance().lookup(name); }

    // T must be the C++ type registered under the name: copyIn is given only an address, so the
    // compiler cannot catch a mismatch.
    template <class T>
    static AnyObject make(StringView name, T value)
    {
        AnyObject object = AnyObject::create(type(name));
        object.copyIn(&value);
        return object;
    }
};

TEST_F(AnyValues, Equality)
{
    const TypeInfo* int32Type = type("AnyTest::Int32");
    AnyObject withoutValue = AnyObject::create(int32Type);
    withoutValue.reset();
    AnyObject otherWithoutValue = withoutValue;
    // Types must match before values count, so 5 as int32 and 5 as uint32 differ. Two handles
    // without a type are unequal, while two of one type without a value are equal. A type that has
    // no equals makes even 1 and 1 unequal.
    struct Case
    {
        const char* what;
        AnyObject a, b;
        bool equal;
    } cases[] = {
        {"same type, 5 and 5", make<int32>("AnyTest::Int32", 5), make<int32>("AnyTest::Int32", 5), true},
        {"same type, 5 and 6", make<int32>("AnyTest::Int32", 5), make<int32>("AnyTest::Int32", 6), false},
        {"same bytes, two types", make<int32>("AnyTest::Int32", 5), make<uint32>("AnyTest::UInt32", 5),
         false},
        {"two empty handles", AnyObject(), AnyObject(), false},
        {"same type, neither has a value", withoutValue, otherWithoutValue, true},
        {"only one has a value", withoutValue, make<int32>("AnyTest::Int32", 0), false},
        {"type without equals", make<int32>("AnyTest::NoEquals", 1), make<int32>("AnyTest::NoEquals", 1),
         false},
    };
    for (const Case& c : cases)
    {
        // Both directions are checked, as equality must not depend on which side lacks the value.
        EXPECT_EQ(c.equal, AnyObject::equals(c.a, c.b)) << c.what;
        EXPECT_EQ(c.equal, AnyObject::equals(c.b, c.a)) << c.what;
    }
}

TEST_F(AnyValues, Order)
{
    AnyObject withoutValue = AnyObject::create(type("AnyTest::Int32"));
    withoutValue.reset();
    const AnyObject five = make<int32>("AnyTest::Int32", 5);
    const AnyObject six = make<int32>("AnyTest::Int32", 6);
    // Within one type a handle without a value sorts before one with a value, and not before
    // itself, which keeps the order strict.
    EXPECT_TRUE(AnyObject::less(withoutValue, five));
    EXPECT_FALSE(AnyObject::less(five, withoutValue));
    EXPECT_FALSE(AnyObject::less(withoutValue, withoutValue));
    EXPECT_TRUE(AnyObject::less(five, six));
    EXPECT_FALSE(AnyObject::less(six, five));

    const AnyObject unsignedFive = make<uint32>("AnyTest::UInt32", 5);
    // Handles of different types are ordered by the addresses of their type records, which can
    // change between runs, so the expectation is computed. If int32 comes first, 6 sorts before
    // the unsigned 5: the values play no part.
    const bool intFirst = type("AnyTest::Int32") < type("AnyTest::UInt32");
    EXPECT_EQ(intFirst, AnyObject::less(six, unsignedFive));
    EXPECT_EQ(!intFirst, AnyObject::less(unsignedFive, five));

    EXPECT_FALSE(AnyObject::less(make<int32>("AnyTest::Unordered", 1), make<int32>("AnyTest::Unordered", 2)));
}

TEST_F(AnyValues, CopyMoveAndAssignment)
{
    AnyObject text = make<std::string>("AnyTest::Text", "hello");
    AnyObject number = make<double>("AnyTest::Double", 2.5);
    number = text; // the double is destroyed, a copy of the text takes its place
    EXPECT_EQ(type("AnyTest::Text"), number.type());
    EXPECT_EQ("hello", *static_cast<std::string*>(number.value()));
    EXPECT_NE(text.value(), number.value());

    // Moving from a handle takes its type as well as its value, whereas reset, used below, keeps
    // the type.
    AnyObject moved = std::move(number);
    EXPECT_EQ(nullptr, number.type());
    EXPECT_EQ(nullptr, number.value());
    EXPECT_EQ("hello", *static_cast<std::string*>(moved.value()));

    // A handle built from a view makes its own copy of the viewed value, so it still answers
    // "hello" after text is reset.
    AnyObject fromView{Any(type("AnyTest::Text"), text.value())};
    EXPECT_EQ("hello", *static_cast<std::string*>(fromView.value()));
    EXPECT_NE(text.value(), fromView.value());

    // A typed handle without a value copies as one.
    text.reset();
    const AnyObject copy = text;
    EXPECT_EQ(type("AnyTest::Text"), copy.type());
    EXPECT_EQ(nullptr, copy.value());
    // Assigning a handle without a value also drops the "hello" that the target held.
    moved = text;
    EXPECT_EQ(nullptr, moved.value());

    std::string out;
    fromView.copyOut(&out);
    EXPECT_EQ("hello", out);
}

TEST_F(AnyValues, ResetKeepsTheType)
{
    AnyObject number = make<int32>("AnyTest::Int32", 9);
    number.reset();
    EXPECT_EQ(type("AnyTest::Int32"), number.type());
    EXPECT_EQ(nullptr, number.value());
    // Makes a fresh value of the kept type: the result is 0, not the earlier 9. A handle without a
    // type has nothing to make a value from and stays empty.
    number.ensureValue();
    ASSERT_NE(nullptr, number.value());
    EXPECT_EQ(0, *static_cast<int32*>(number.value()));

    AnyObject empty;
    empty.ensureValue();
    EXPECT_EQ(nullptr, empty.value());
}

TEST_F(AnyValues, AdoptTakesOverAHeapValue)
{
    auto* heap = new int32(7);
    {
        // The handle keeps the very pointer it is given and destroys it later, so the value must
        // come from new and the test must not delete it.
        AnyObject adopted = AnyObject::adopt(type("AnyTest::Int32"), heap);
        EXPECT_EQ(heap, adopted.value());
        EXPECT_EQ(type("AnyTest::Int32"), adopted.type());
    } // destroyed through the type; the leak checker sees a double free or a leak

    int32 kept = 1;
    // Without a type the pointer is not taken over. That matters here because it is the address of
    // a local variable, which must never be freed.
    AnyObject untyped = AnyObject::adopt(nullptr, &kept);
    EXPECT_TRUE(untyped.isEmpty());
    EXPECT_EQ(nullptr, untyped.value());
}

TEST_F(AnyValues, AssignFromAndSetFrom)
{
    AnyObject number = AnyObject::create(type("AnyTest::Int32"));
    number.reset();
    int32 source = 4;
    // A handle that has a type but no value accepts a value of that type.
    number.assignFrom(Any(type("AnyTest::Int32"), &source));
    EXPECT_EQ(4, *static_cast<int32*>(number.value()));
    uint32 other = 8;
    number.assignFrom(Any(type("AnyTest::UInt32"), &other)); // another type: ignored
    EXPECT_EQ(4, *static_cast<int32*>(number.value()));

    source = 6;
    // Only an address is passed, so the caller must make sure it points to the handle's own type.
    // Null drops the value and keeps the type.
    number.setFrom(&source);
    EXPECT_EQ(6, *static_cast<int32*>(number.value()));
    number.setFrom(nullptr);
    EXPECT_EQ(nullptr, number.value());
    EXPECT_EQ(type("AnyTest::Int32"), number.type());

    AnyObject untyped;
    // A handle without a type does not adopt the source's type; the assignment leaves it empty.
    untyped.assignFrom(Any(type("AnyTest::Int32"), &source));
    EXPECT_EQ(nullptr, untyped.value());
}

TEST_F(AnyValues, TakeValue)
{
    AnyObject target = make<std::string>("AnyTest::Text", "old");
    AnyObject source = make<std::string>("AnyTest::Text", "new");
    // The source gives up its value but keeps its type, unlike the source of a move construction.
    EXPECT_TRUE(target.takeValue(source));
    EXPECT_EQ("new", *static_cast<std::string*>(target.value()));
    EXPECT_EQ(nullptr, source.value());
    EXPECT_EQ(type("AnyTest::Text"), source.type());

    AnyObject copied = make<std::string>("AnyTest::CopyOnly", "");
    AnyObject copySource = make<std::string>("AnyTest::CopyOnly", "by copy");
    // With no move operation registered, the value still arrives.
    EXPECT_TRUE(copied.takeValue(copySource));
    EXPECT_EQ("by copy", *static_cast<std::string*>(copied.value()));

    AnyObject number = make<int32>("AnyTest::Int32", 1);
    AnyObject otherType = make<uint32>("AnyTest::UInt32", 2);
    // A refused take changes neither side, so both values are checked afterwards.
    EXPECT_FALSE(number.takeValue(otherType));
    EXPECT_EQ(1, *static_cast<int32*>(number.value()));
    EXPECT_EQ(2u, *static_cast<uint32*>(otherType.value()));

    int32 kept = 3;
    AnyObject noDestroy = AnyObject::create(type("AnyTest::NoDestroy"));
    // The handle copies the local into a value of its own, which is why value() can be deleted
    // below although kept lives on the stack.
    AnyObject noDestroySource{Any(type("AnyTest::NoDestroy"), &kept)};
    EXPECT_FALSE(noDestroy.takeValue(noDestroySource));
    // Values of a type without destroy cannot be freed by a handle; free them here.
    delete static_cast<int32*>(noDestroy.value());
    delete static_cast<int32*>(noDestroySource.value());

    AnyObject untyped;
    // True does not prove that a value was taken: a target without a type answers true and leaves
    // the source's value in place.
    EXPECT_TRUE(untyped.takeValue(number));
    EXPECT_NE(nullptr, number.value());
}

TEST_F(AnyValues, PropsStartFromTheDefaultInstanceAndStore)
{
    AnyProps props(type("AnyTest::Record"));
    ASSERT_EQ(3u, props.count());
    EXPECT_FALSE(props.isEmpty());
    const char* names[] = {"a", "b", "text"};
    for (uint64 i = 0; i < props.count(); ++i)
    {
        EXPECT_STREQ(names[i], props.at(i)->field()->field->name);
        EXPECT_EQ(i, props.at(i)->field()->index);
    }
    EXPECT_EQ(nullptr, props.at(3));
    EXPECT_EQ(7, *static_cast<int32*>(props.at(1)->value().value()));
    EXPECT_EQ(type("AnyTest::Int32"), props.at(1)->valueType());

    // Each field starts with something other than the default, so every write by store shows: 5
    // becomes 0, 0 becomes 7 and "x" becomes empty.
    Record target;
    target.a = 5;
    target.b = 0;
    target.text = "x";
    props.store(&target);
    EXPECT_EQ(0, target.a);
    EXPECT_EQ(7, target.b);
    EXPECT_EQ("", target.text);
}

TEST_F(AnyValues, PropsLoadFromAnObjectAndCopyDeeply)
{
    Record source;
    source.a = 1;
    source.b = 2;
    source.text = "loaded";
    AnyProps props(Any(type("AnyTest::Record"), &source));
    EXPECT_EQ(2, *static_cast<int32*>(props.at(1)->value().value()));

    // Copying duplicates the field values, while share refers to the same ones. After 42 is
    // written through props, the copy still reads 2 and the shared set reads 42.
    AnyProps copy = props;
    AnyProps shared = props.share();
    int32 changed = 42;
    props.at(1)->value().copyIn(&changed);
    EXPECT_EQ(2, *static_cast<int32*>(copy.at(1)->value().value()));
    EXPECT_EQ(42, *static_cast<int32*>(shared.at(1)->value().value()));

    AnyProps byName("AnyTest::Record", &source);
    EXPECT_EQ("loaded", *static_cast<std::string*>(byName.at(2)->value().value()));

    const FieldEntry* entryB = TypeRegistry::instance().fieldsOf("AnyTest::Record", 1).findByName("b");
    EXPECT_EQ(props.at(1), props.findByNameAddress(entryB->field->name));
    // The search compares the name's address, not its characters. The registry's own name pointer
    // finds the field; equal text stored elsewhere does not.
    const std::string sameText = "b";
    EXPECT_EQ(nullptr, props.findByNameAddress(sameText.c_str()));

    AnyProps moved = std::move(props);
    EXPECT_TRUE(props.isEmpty());
    EXPECT_EQ(nullptr, props.type());
    EXPECT_EQ(3u, moved.count());
    EXPECT_TRUE(AnyProps().isEmpty());
    // An unknown type name yields an empty set and raises no error.
    EXPECT_TRUE(AnyProps("AnyTest::Unknown").isEmpty());
}

TEST_F(AnyValues, SingleProp)
{
    AnyProp b("AnyTest::Record", "b");
    ASSERT_NE(nullptr, b.field());
    EXPECT_EQ(7, *static_cast<int32*>(b.value().value()));

    Record record;
    record.b = 11;
    AnyProp loaded(b.field(), Any(type("AnyTest::Record"), &record));
    EXPECT_EQ(11, *static_cast<int32*>(loaded.value().value()));
    // Passing false starts from a plain new value, 0, and not from the default instance's 7.
    AnyProp fresh(b.field(), false);
    EXPECT_EQ(0, *static_cast<int32*>(fresh.value().value()));
    fresh.store(&record);
    EXPECT_EQ(0, record.b);
    fresh.load(&record);
    EXPECT_EQ(0, *static_cast<int32*>(fresh.value().value()));

    // An unknown field name leaves a property without field or type, and storing it has no effect.
    AnyProp missing("AnyTest::Record", "nothing");
    EXPECT_EQ(nullptr, missing.field());
    EXPECT_EQ(nullptr, missing.valueType());
    missing.store(&record); // nothing to store
}

TEST(IdentityMap, IdsAndItems)
{
    IdentityMap map;
    EXPECT_TRUE(map.isEmpty());
    // Answers the first id of the reserved block. The call for three takes 2, 3 and 4, so the next
    // one gets 5.
    EXPECT_EQ(1u, map.reserveIds(1));
    EXPECT_EQ(2u, map.reserveIds(3));
    EXPECT_EQ(5u, map.reserveIds(1));

    // A missing id still yields a valid reference, to a view with neither type nor value.
    const Any& absent = map.find(77);
    EXPECT_EQ(nullptr, absent.type());
    EXPECT_EQ(nullptr, absent.value());

    int32 first = 1, second = 2;
    map.insert(2, Any(nullptr, &first));
    // Inserting under a used id replaces the item, so ids 2 and 3 make two visits below, not
    // three.
    map.insert(2, Any(nullptr, &second));
    map.insert(3, Any(nullptr, &first));
    EXPECT_EQ(&second, map.find(2).value());
    EXPECT_FALSE(map.isEmpty());

    int visited = 0;
    EXPECT_TRUE(map.applyItems([&](const Any&) { return ++visited > 0; }));
    EXPECT_EQ(2, visited);
    visited = 0;
    // The walk ends at the first false and answers false: on the first visit 1 > 1 fails, so the
    // second item is never reached.
    EXPECT_FALSE(map.applyItems([&](const Any&) { return ++visited > 1; }));
    EXPECT_EQ(1, visited);

    EXPECT_TRUE(map.erase(2));
    EXPECT_FALSE(map.erase(2));
    EXPECT_TRUE(map.erase(3));
    EXPECT_TRUE(map.isEmpty());
}

} // namespace
} // namespace Quelmarsh::Core
