/*
 * Checks the tables that the registry builds from registered types: which fields and functions
 * they list, in what order, how entries are found, and whether an entry reaches the right address
 * in a live object. The fixture registers a shared set of types once, and tests that need special
 * fields or functions register more themselves. Value types and bases come first, then derived
 * types, then their fields, and a table is normally requested last. The registry serves the whole
 * process, so the types registered here carry the prefix TableTest to keep their names apart.
 */
#include "core/ioregistry.h"
#include "core/mappedfields.h"
#include "core/mappedfuncs.h"
#include "core/typeregistry.h"

#include "core/tests/typeregistry_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Testing::baseOf;
using Testing::fieldOf;
using Testing::fullRegistrationOf;

// The names come in table order, so comparing vectors checks order and membership together.
std::vector<std::string> namesOf(const MappedFields& table)
{
    std::vector<std::string> names;
    for (const FieldEntry& entry : table.entries())
        names.emplace_back(entry.field->name);
    return names;
}

// Embedded in Tabled, whose table lists these two fields in place of the member that holds them.
struct Inner
{
    int32 a = 1;
    int32 b = 2;
};
struct B1
{
    int32 x = 10;
};
struct B2
{
    int32 y = 20;
};
// Two bases with data cannot both start at the object's own address, so at least one needs a
// displacement. The inner member stands between two plain ones to show where its fields land.
struct Tabled : B1, B2
{
    int32 f = 30;
    Inner inner;
    int32 g = 40;
};
struct Mid : B1
{
    int32 m = 50;
};
// Stands two levels above B1, so its table tells whether the bases of a base are followed.
struct Top : Mid
{
    int32 t = 60;
};

// Registers the table types once for all tests of this file.
class FieldTables : public ::testing::Test
{
protected:
    // The integer type and the bases come first, so the names used by later fields and base lists
    // are already known.
    static void SetUpTestSuite()
    {
        TypeRegistry::instance().registerType(fullRegistrationOf<int32>("TableTest::Int"));
        TypeInfo* b1 = TypeRegistry::instance().registerType(registrationOf<B1>("TableTest::B1"));
        TypeRegistry::instance().addField(b1, fieldOf<&B1::x>("x", "TableTest::Int"));
        TypeInfo* b2 = TypeRegistry::instance().registerType(registrationOf<B2>("TableTest::B2"));
        TypeRegistry::instance().addField(b2, fieldOf<&B2::y>("y", "TableTest::Int"));
        TypeInfo* inner = TypeRegistry::instance().registerType(registrationOf<Inner>("TableTest::Inner"));
        TypeRegistry::instance().addField(inner, fieldOf<&Inner::a>("a", "TableTest::Int"));
        TypeRegistry::instance().addField(inner, fieldOf<&Inner::b>("b", "TableTest::Int"));

        const BaseInfo bases[] = {baseOf<Tabled, B1>("TableTest::B1"), baseOf<Tabled, B2>("TableTest::B2")};
        TypeRegistration registration = registrationOf<Tabled>("TableTest::Tabled");
        // The array is handed over as a bare pointer, so baseCount has to match its length.
        registration.bases = bases;
        registration.baseCount = 2;
        TypeInfo* tabled = TypeRegistry::instance().registerType(registration);
        TypeRegistry::instance().addField(tabled, fieldOf<&Tabled::f>("f", "TableTest::Int"));
        TypeRegistry::instance().addField(
            tabled, fieldOf<&Tabled::inner>("inner", "TableTest::Inner", kFieldEmbedded));
        TypeRegistry::instance().addField(tabled, fieldOf<&Tabled::g>("g", "TableTest::Int"));

        const BaseInfo midBases[] = {baseOf<Mid, B1>("TableTest::B1")};
        TypeRegistration midRegistration = registrationOf<Mid>("TableTest::Mid");
        midRegistration.bases = midBases;
        midRegistration.baseCount = 1;
        TypeRegistry::instance().addField(TypeRegistry::instance().registerType(midRegistration),
                                          fieldOf<&Mid::m>("m", "TableTest::Int"));
        const BaseInfo topBases[] = {baseOf<Top, Mid>("TableTest::Mid")};
        TypeRegistration topRegistration = registrationOf<Top>("TableTest::Top");
        topRegistration.bases = topBases;
        topRegistration.baseCount = 1;
        TypeRegistry::instance().addField(TypeRegistry::instance().registerType(topRegistration),
                                          fieldOf<&Top::t>("t", "TableTest::Int"));
    }
};

TEST_F(FieldTables, LastBaseFirstThenOwnFieldsWithEmbeddedFieldsInPlace)
{
    const MappedFields& table = TypeRegistry::instance().fieldsOf("TableTest::Tabled", 1);
    // B2 is the last base and supplies y first, then B1 supplies x. The type's own fields follow
    // in the order they were added, with a and b between f and g where inner was added.
    EXPECT_EQ((std::vector<std::string>{"y", "x", "f", "a", "b", "g"}), namesOf(table));
    const TypeInfo* tabled = TypeRegistry::instance().lookup("TableTest::Tabled");
    const TypeInfo* intType = TypeRegistry::instance().lookup("TableTest::Int");
    for (std::size_t i = 0; i < table.entries().size(); ++i)
    {
        EXPECT_EQ(i, table.entries()[i].index);
        // The owner is the type whose table this is, even for entries that come from a base or
        // from Inner.
        EXPECT_EQ(tabled, table.entries()[i].owner);
        EXPECT_EQ(intType, table.entries()[i].valueType);
    }
    EXPECT_EQ(nullptr, table.findByName("inner"));
    EXPECT_EQ(&table, &TypeRegistry::instance().fieldsOf(tabled, 1)); // cached

    Tabled object;
    // In the same order as the names above. Reaching y and x takes the step to a base, reaching a
    // and b the step into inner.
    const int32* expected[] = {&object.y, &object.x, &object.f, &object.inner.a, &object.inner.b, &object.g};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], table.entries()[i].resolve(&object)) << namesOf(table)[i];

    // The displacement found on the first object serves every later one.
    Tabled second;
    EXPECT_EQ(&second.inner.b, table.findByName("b")->resolve(&second));
    EXPECT_EQ(&second.y, table.findByName("y")->resolve(&second));

    // Storing through the entry changes the given object alone: a becomes 7 in second and keeps
    // its initial 1 in object.
    const int32 seven = 7;
    table.findByName("a")->store(&second, &seven);
    EXPECT_EQ(7, second.inner.a);
    EXPECT_EQ(1, object.inner.a);
}

TEST_F(FieldTables, BasesOfBasesAreNotVisited)
{
    // The x of B1 would show up here if Mid's own base were followed. A table takes in the fields
    // of the direct bases and stops there.
    EXPECT_EQ((std::vector<std::string>{"m", "t"}),
              namesOf(TypeRegistry::instance().fieldsOf("TableTest::Top", 1)));
}

TEST_F(FieldTables, LookupsByNameAddressAndOffset)
{
    const MappedFields& table = TypeRegistry::instance().fieldsOf("TableTest::Tabled", 1);
    Tabled object;
    // The offset is counted from the start of the whole object.
    EXPECT_EQ(table.findByName("g"), table.findByOffset(uint64(reinterpret_cast<char*>(&object.g) -
                                                               reinterpret_cast<char*>(&object))));
    EXPECT_EQ(nullptr, table.findByOffset(999));
    // The declaration's own accessor, without the chain: "b" of Inner applied to an Inner.
    EXPECT_EQ(table.findByName("b"), table.findByAddress(&object.inner, &object.inner.b));
    EXPECT_EQ(table.findByName("f"), table.findByAddress(&object, &object.f));
    int32 elsewhere = 0;
    EXPECT_EQ(nullptr, table.findByAddress(&object, &elsewhere));
    EXPECT_EQ(nullptr, table.findByName(""));
    EXPECT_EQ(nullptr, table.findByName("gg"));
    // The view covers one character of "gg" and so matches g, while the full text does not: the
    // view's length decides, not the terminating zero.
    EXPECT_EQ(table.findByName("g"), table.findByName(StringView("gg", 1)));
}

// One member for each combination of the children and skippable flags, and one more that is
// registered under an empty name.
struct Flagged
{
    int32 plain = 0;
    int32 skippable = 0;
    int32 children = 0;
    int32 skippableChildren = 0;
    int32 unnamed = 0;
};

TEST_F(FieldTables, KindsSelectFieldsByFlag)
{
    TypeInfo* type = TypeRegistry::instance().registerType(registrationOf<Flagged>("TableTest::Flagged"));
    TypeRegistry::instance().addField(type, fieldOf<&Flagged::plain>("plain", "TableTest::Int"));
    TypeRegistry::instance().addField(
        type, fieldOf<&Flagged::skippable>("skippable", "TableTest::Int", kFieldSkippable));
    TypeRegistry::instance().addField(
        type, fieldOf<&Flagged::children>("children", "TableTest::List", kFieldChildren));
    TypeRegistry::instance().addField(
        type, fieldOf<&Flagged::skippableChildren>("skippableChildren", "TableTest::List",
                                                   kFieldChildren | kFieldSkippable));
    TypeRegistry::instance().addField(type, fieldOf<&Flagged::unnamed>("", "TableTest::Int"));

    // Kind 3 picks the children fields and the other kinds leave them out. Kind 2 also drops the
    // skippable ones, yet kind 3 keeps a children field that is skippable. Kinds 0 and 1 give the
    // same list here.
    struct Case
    {
        uint8 kind;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"plain", "skippable", ""}},
        {1, {"plain", "skippable", ""}},
        {2, {"plain", ""}},
        {3, {"children", "skippableChildren"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, namesOf(TypeRegistry::instance().fieldsOf(type, c.kind)))
            << "kind " << int(c.kind);

    const MappedFields& plain = TypeRegistry::instance().fieldsOf(type, 1);
    ASSERT_NE(nullptr, plain.findByName(""));
    // The index counts within the table: the unnamed field was added fifth but gets index 2,
    // because the two children fields before it are not part of kind 1.
    EXPECT_EQ(2, plain.findByName("")->index);
    // A field type without a description leaves the entry without a value type.
    EXPECT_EQ(nullptr, TypeRegistry::instance().fieldsOf(type, 3).entries()[0].valueType);
    EXPECT_FALSE(TypeRegistry::instance().fieldsOf(type, 3).entries()[0].hasTraits());
}

TEST_F(FieldTables, EmbeddedFieldIsReplacedInEveryKind)
{
    for (uint8 kind : {0, 1, 2})
    {
        const MappedFields& table = TypeRegistry::instance().fieldsOf("TableTest::Tabled", kind);
        EXPECT_NE(nullptr, table.findByName("a"));
        EXPECT_EQ(nullptr, table.findByName("inner"));
    }
    // Neither Tabled nor its bases have a children field, so the result is an empty table; the
    // embedded member does not turn up in its place.
    EXPECT_TRUE(TypeRegistry::instance().fieldsOf("TableTest::Tabled", 3).entries().empty());
}

struct LateFields
{
    int32 first = 1;
    int32 second = 2;
};

// Fields belong before the first table; one added later must not free what a built
// table points into (the table keeps its old contents).
TEST_F(FieldTables, TableBuiltBeforeALateFieldStaysReadable)
{
    TypeInfo* type =
        TypeRegistry::instance().registerType(registrationOf<LateFields>("TableTest::LateFields"));
    TypeRegistry::instance().addField(type, fieldOf<&LateFields::first>("first", "TableTest::Int"));
    // Requesting the table here fixes its contents before the later fields arrive.
    const MappedFields& built = TypeRegistry::instance().fieldsOf(type, 1);
    const std::vector<std::string> namesWhenBuilt = namesOf(built);
    const std::size_t countWhenBuilt = TypeRegistry::instance().fieldArray("TableTest::LateFields").size();

    // Adds the same member under the same name eight times. Duplicates are accepted, so the array
    // gains eight entries.
    for (int i = 0; i < 8; ++i) // outgrows the field array more than once
        TypeRegistry::instance().addField(type, fieldOf<&LateFields::second>("second", "TableTest::Int"));

    EXPECT_EQ(namesWhenBuilt, namesOf(built));
    EXPECT_EQ(countWhenBuilt + 8, TypeRegistry::instance().fieldArray("TableTest::LateFields").size());
    EXPECT_STREQ("first", TypeRegistry::instance().fieldArray("TableTest::LateFields").front().name);
}

struct WithBuiltinField
{
    int32 number = 0;
};

TEST_F(FieldTables, EntriesFindTheIOOfTheirValueType)
{
    TypeInfo* type = TypeRegistry::instance().registerType(
        registrationOf<WithBuiltinField>("TableTest::WithBuiltinField"));
    TypeRegistry::instance().addField(type, fieldOf<&WithBuiltinField::number>("number", "int32"));
    // Uses the same member under an unregistered type name, so the entry has to answer with null
    // for both kinds of IO.
    TypeRegistry::instance().addField(type,
                                      fieldOf<&WithBuiltinField::number>("unknown", "TableTest::NoSuchType"));
    const MappedFields& table = TypeRegistry::instance().fieldsOf(type, 1);
    const FieldEntry& number = table.entries()[0];
    ASSERT_NE(nullptr, number.binaryIO());
    EXPECT_EQ(IORegistry::dataIO("int32"), number.binaryIO());
    // The pointer returned by the entry is also held in the description of the value type, which
    // is shared by fields of that type.
    EXPECT_EQ(number.binaryIO(), number.valueType->binaryIO.load());
    EXPECT_EQ(IORegistry::textIO("int32"), number.textIO());
    EXPECT_EQ(nullptr, table.entries()[1].binaryIO());
    EXPECT_EQ(nullptr, table.entries()[1].textIO());
}

// Functions record the object they were invoked on and the arguments they received.
struct CallLog
{
    const void* object = nullptr;
    std::vector<int32> arguments;
    int32 links = 0;
};
// Replaced by the next call, so a test must look at it before invoking anything else.
CallLog lastCall;

// Serves as the invoke function of the registered functions. It follows the links until next is
// null and reads the values as int32, so arguments must have that type. The result is optional;
// where there is room for one, 99 is stored.
void recordCall(void* object, void* result, const ArgumentLink* arguments)
{
    // Assigning the whole log clears what the previous call left behind.
    lastCall = {object, {}, 0};
    for (const ArgumentLink* link = arguments; link; link = link->next)
    {
        ++lastCall.links;
        lastCall.arguments.push_back(*static_cast<int32*>(link->value));
    }
    if (result) *static_cast<int32*>(result) = 99;
}

struct I1
{
    int64 i1 = 0;
};
struct I2
{
    int64 i2 = 0;
};
struct F1
{
    int64 f1 = 0;
};
struct F2
{
    int64 f2 = 0;
};
// Its four bases hold data and lie at different addresses, so the logged object pointer tells
// which subobject a call was directed to.
struct Callable : F1, F2, I1, I2
{
    int64 own = 0;
};

// The functions differ in name and id but share recordCall, so a test tells them apart by their
// entry and by the logged object.
TypeInfo* registerWithFunction(const TypeRegistration& registration, const char* function, uint64 id)
{
    TypeInfo* type = TypeRegistry::instance().registerType(registration);
    FunctionInfo info;
    info.name = function;
    info.returnType = "TableTest::Int";
    info.argumentTypes[0] = "TableTest::Int";
    info.signature = 0x0B01;
    // This is the value that findById compares, as in findById(33) for "own".
    info.memberId = id;
    info.invoke = &recordCall;
    TypeRegistry::instance().addFunction(type, info);
    return type;
}

// The function-table type, registered on first use.
const TypeInfo* callableType()
{
    // The static lets the tests that use this type share one registration, whichever of them runs
    // first.
    static const TypeInfo* type = []
    {
        registerWithFunction(Testing::namedRegistration("TableTest::I1"), "i1", 1);
        registerWithFunction(Testing::namedRegistration("TableTest::I2"), "i2", 2);
        registerWithFunction(Testing::namedRegistration("TableTest::F1"), "f1", 3);
        registerWithFunction(Testing::namedRegistration("TableTest::F2"), "f2", 4);
        const BaseInfo bases[] = {baseOf<Callable, F1>("TableTest::F1"),
                                  baseOf<Callable, F2>("TableTest::F2")};
        // For C++ these are bases like F1 and F2. Passing them as interfaces is what gives them
        // their separate place in the function table.
        const BaseInfo interfaces[] = {baseOf<Callable, I1>("TableTest::I1"),
                                       baseOf<Callable, I2>("TableTest::I2")};
        TypeRegistration registration = registrationOf<Callable>("TableTest::Callable");
        registration.bases = bases;
        registration.baseCount = 2;
        registration.interfaces = interfaces;
        registration.interfaceCount = 2;
        return registerWithFunction(registration, "own", 33);
    }();
    return type;
}

TEST_F(FieldTables, FunctionTableListsInterfacesThenBasesThenOwn)
{
    const TypeInfo* type = callableType();
    const MappedFuncs& table = TypeRegistry::instance().functionsOf(type);
    EXPECT_EQ(&table, &TypeRegistry::instance().functionsOf("TableTest::Callable"));
    std::vector<std::string> names;
    for (const FunctionEntry& entry : table.entries())
    {
        // The current name has not been added yet, so the size equals the position of this entry.
        EXPECT_EQ(names.size(), entry.index);
        EXPECT_EQ(type, entry.owner);
        names.emplace_back(entry.function->name);
    }
    // Within the interfaces and within the bases the last one comes first: I2 before I1, then F2
    // before F1, and the type's own function at the end.
    EXPECT_EQ((std::vector<std::string>{"i2", "i1", "f2", "f1", "own"}), names);

    ASSERT_NE(nullptr, table.findById(33));
    EXPECT_STREQ("own", table.findById(33)->function->name);
    EXPECT_EQ(nullptr, table.findById(34));
    EXPECT_EQ(table.findByName("f1"), table.findByNameText("f1"));
    EXPECT_EQ(nullptr, table.findByName("f"));
    EXPECT_EQ(TypeRegistry::instance().lookup("TableTest::Int"), table.findByName("i1")->returnType());

    Callable object;
    int32 argument = 5;
    const ArgumentLink link{&argument, nullptr};
    table.findByName("i2")->invoke(&object, nullptr, &link);
    // The entry is given a Callable but passes on the address of its I2 part, the type on which
    // the function was registered. The static_cast makes the same adjustment.
    EXPECT_EQ(static_cast<I2*>(&object), lastCall.object);
    EXPECT_EQ(std::vector<int32>{5}, lastCall.arguments);
    // With neither a result nor arguments the call still goes through, here on the F2 part.
    table.findByName("f2")->invoke(&object, nullptr, nullptr);
    EXPECT_EQ(static_cast<F2*>(&object), lastCall.object);
}

TEST_F(FieldTables, InvokeCallStopsAtTheFirstEmptyArgument)
{
    const TypeInfo* intType = TypeRegistry::instance().lookup("TableTest::Int");
    const TypeInfo* type = callableType();
    Callable object;

    FunctionCall call;
    call.entry = TypeRegistry::instance().functionsOf(type).findById(33);
    call.object = &object;
    // The room for the result must exist before the call, because recordCall writes its 99 there.
    call.result = AnyObject::create(intType);
    int32 one = 1, three = 3;
    call.arguments[0] = AnyObject::create(intType);
    call.arguments[0].copyIn(&one);
    // Slot 1 stays empty, so the 3 lies behind a gap and is not passed: the log shows one link
    // with the value 1.
    call.arguments[2] = AnyObject::create(intType);
    call.arguments[2].copyIn(&three);
    MappedFuncs::invokeCall(call);
    EXPECT_EQ(&object, lastCall.object);
    EXPECT_EQ(1, lastCall.links);
    EXPECT_EQ(std::vector<int32>{1}, lastCall.arguments);
    EXPECT_EQ(99, *static_cast<int32*>(call.result.value()));

    // Closes the gap. The chain now runs through slots 0, 1 and 2 and delivers 1, 3 and 3.
    call.arguments[1] = call.arguments[2];
    MappedFuncs::invokeCall(call);
    EXPECT_EQ((std::vector<int32>{1, 3, 3}), lastCall.arguments);
}

} // namespace
} // namespace Quelmarsh::Core
