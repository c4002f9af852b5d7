/*
 * Exercises the process-wide type registry: a test builds a TypeRegistration, hands it to
 * registerType, and checks the TypeInfo that comes back both directly and through lookups by full
 * name and by wire name. Types, placeholders and wire-name entries outlive the test that made
 * them, so a test uses names of its own, registers again what it needs, or forgets names first.
 * Small structs with several bases supply the pointer adjustments that casts, borrowed default
 * instances and inherited fields have to get right. The last test makes the same kinds of call
 * from four threads at once.
 */
#include "core/typeregistry.h"

#include "core/tests/typeregistry_testsupport.h"
#include "core/typedetails.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Testing::baseOf;
using Testing::fieldOf;
using Testing::fullRegistrationOf;

// The registry lives for the whole process, repeated runs included: a case that needs
// its own names unknown forgets what an earlier run of it left behind.
void forget(std::initializer_list<StringView> names)
{
    // Unregistering an unknown name just answers false, so the result is ignored and a first run
    // needs no special case.
    for (StringView name : names)
        TypeRegistry::instance().unregister(name);
}

TEST(TypeRegistry, SecondRegistrationAnswersTheFirstDescriptionUnchanged)
{
    const TypeRegistration first = fullRegistrationOf<int32>("RegistryTest::Twice");
    TypeInfo* type = TypeRegistry::instance().registerType(first);

    // Same name, but another C++ type and an alias: a merge or an overwrite would show in the
    // size, the function pointers or the wire name.
    TypeRegistration second = registrationOf<double>("RegistryTest::Twice");
    second.wireAlias = "twice-alias";
    EXPECT_EQ(type, TypeRegistry::instance().registerType(second));

    EXPECT_EQ(first.create, type->create);
    EXPECT_EQ(first.equals, type->equals);
    EXPECT_EQ(sizeof(int32), type->size);
    EXPECT_EQ("Twice", type->wireName());
    EXPECT_EQ(type, TypeRegistry::instance().findByWireName("RegistryTest::Twice"));
    // The ignored alias must not leave an entry among the wire names either.
    EXPECT_EQ(nullptr, TypeRegistry::instance().findByWireName("RegistryTest::twice-alias"));
}

TEST(TypeRegistry, PlaceholderIsCompletedInPlace)
{
    forget({"DTOIPC::Registry::DescriptionNode"});
    const StringView name = "DTOIPC::Registry::DescriptionNode";
    // Passing true makes find create an entry for an unknown name. The entry is found by full
    // name, yet it counts as unregistered and cannot be found by wire name.
    TypeInfo* placeholder = TypeRegistry::instance().find(name, true);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_FALSE(TypeRegistry::instance().isRegistered(name));
    EXPECT_EQ(placeholder, TypeRegistry::instance().lookup(name));
    EXPECT_EQ(placeholder, TypeRegistry::instance().find(name, true));
    EXPECT_EQ(nullptr, TypeRegistry::instance().findByWireName(name));
    EXPECT_EQ(nullptr, placeholder->create);

    // Registration fills in the existing object instead of making a new one, so pointers taken
    // while the type was only a placeholder stay good.
    TypeInfo* registered = TypeRegistry::instance().registerType(registrationOf<int64>(name));
    EXPECT_EQ(placeholder, registered);
    EXPECT_TRUE(TypeRegistry::instance().isRegistered(name));
    EXPECT_NE(nullptr, placeholder->create);
    EXPECT_EQ(placeholder, TypeRegistry::instance().findByWireName(name));
}

TEST(TypeRegistry, UnknownNamesAnswerNullWithoutMakingAPlaceholder)
{
    EXPECT_EQ(nullptr, TypeRegistry::instance().find("RegistryTest::Unknown"));
    EXPECT_EQ(nullptr, TypeRegistry::instance().lookup("RegistryTest::Unknown"));
    EXPECT_EQ(nullptr, TypeRegistry::instance().findFields("RegistryTest::Unknown", 1));
    EXPECT_EQ(nullptr, TypeRegistry::instance().findByWireName("RegistryTest::Unknown"));
    EXPECT_FALSE(TypeRegistry::instance().unregister("RegistryTest::Unknown"));
    // Asked again after the other calls: lookup also answers placeholders, so one made by any of
    // them would turn up here.
    EXPECT_EQ(nullptr, TypeRegistry::instance().lookup("RegistryTest::Unknown"));
}

TEST(TypeRegistry, NamesAreComparedByLengthAndBytes)
{
    TypeInfo* type = TypeRegistry::instance().registerType(registrationOf<int32>("RegistryTest::Sized"));
    const char longer[] = "RegistryTest::SizedAndMore";
    // The 19 characters of RegistryTest::Sized are followed by more text, not by a terminator, so
    // the length of the view has to end the comparison. With 18 characters the name is
    // RegistryTest::Size, which matches nothing.
    EXPECT_EQ(type, TypeRegistry::instance().lookup(StringView(longer, 19)));
    EXPECT_EQ(nullptr, TypeRegistry::instance().lookup(StringView(longer, 18)));
    EXPECT_STREQ("RegistryTest::Sized", type->name); // interned names are terminated
}

TEST(TypeRegistry, NameParts)
{
    // Both names have the wire name a::b. Left over from an earlier run, a:b would not claim it
    // again when registered, and a::b would still lead to a:::b.
    forget({"a:b", "a:::b"});
    // One, two or three colons split a name alike, and none of them stays in the namespace. The
    // qualified wire name joins the namespace and the alias, or the short name if there is no
    // alias, with exactly two colons; without a namespace it has no colons at all.
    struct Row
    {
        const char* name;
        const char* alias;
        const char* shortName;
        const char* namespaceName;
        const char* qualifiedWireName;
    } rows[] = {
        {"uint32", nullptr, "uint32", "", "uint32"},
        {"Core::String", nullptr, "String", "Core", "Core::String"},
        {"DTOIPC::Registry::DescriptionNode", nullptr, "DescriptionNode", "DTOIPC::Registry",
         "DTOIPC::Registry::DescriptionNode"},
        {"Zentrome::ContentArchive", "content-archive", "ContentArchive", "Zentrome",
         "Zentrome::content-archive"},
        {"a:b", nullptr, "b", "a", "a::b"},
        {"a:::b", nullptr, "b", "a", "a::b"},
    };
    // Each row is checked before the next is registered, because the last row takes a::b over from
    // the row before it.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TypeRegistration registration = registrationOf<int32>(row.name);
        registration.wireAlias = row.alias;
        TypeInfo* type = TypeRegistry::instance().registerType(registration);
        EXPECT_EQ(row.name, type->fullName());
        EXPECT_EQ(row.shortName, type->shortName());
        EXPECT_EQ(row.namespaceName, type->namespaceName());
        EXPECT_EQ(row.qualifiedWireName, type->qualifiedWireName());
        EXPECT_EQ(type, TypeRegistry::instance().findByWireName(row.qualifiedWireName));
    }
    // An alias replaces the last part of the wire name, so the full name no longer works as one.
    // Lookup still goes by the full name.
    EXPECT_EQ(nullptr, TypeRegistry::instance().findByWireName("Zentrome::ContentArchive"));
    EXPECT_EQ("content-archive", TypeRegistry::instance().lookup("Zentrome::ContentArchive")->wireName());
    // The placeholder test needs this name unknown, whatever order the tests run in.
    EXPECT_TRUE(TypeRegistry::instance().unregister("DTOIPC::Registry::DescriptionNode"));
}

TEST(TypeRegistry, LatestRegistrationOwnsAQualifiedWireNameAndUnregisterRemovesIt)
{
    // Second is still registered when this test ends. On a rerun, registering it again would
    // change nothing, and the shared wire name would stay with First.
    forget({"RegistryTest::First", "RegistryTest::Second"});
    TypeRegistration first = registrationOf<int32>("RegistryTest::First");
    first.wireAlias = "shared";
    TypeRegistration second = registrationOf<int64>("RegistryTest::Second");
    second.wireAlias = "shared";
    TypeInfo* firstType = TypeRegistry::instance().registerType(first);
    TypeInfo* secondType = TypeRegistry::instance().registerType(second);

    // Only the wire name changes hands; both types can still be found by their full names.
    EXPECT_EQ(secondType, TypeRegistry::instance().findByWireName("RegistryTest::shared"));
    EXPECT_EQ(firstType, TypeRegistry::instance().find("RegistryTest::First"));
    EXPECT_EQ(secondType, TypeRegistry::instance().find("RegistryTest::Second"));

    EXPECT_TRUE(TypeRegistry::instance().unregister("RegistryTest::Second"));
    EXPECT_EQ(nullptr, TypeRegistry::instance().find("RegistryTest::Second"));
    // The entry goes away with its owner and does not fall back to First, although First still
    // carries the alias.
    EXPECT_EQ(nullptr, TypeRegistry::instance().findByWireName("RegistryTest::shared"));
    EXPECT_EQ(firstType, TypeRegistry::instance().find("RegistryTest::First"));

    // Unregistering the type that no longer owns the wire name leaves the entry alone.
    TypeInfo* third = TypeRegistry::instance().registerType(second);
    EXPECT_TRUE(TypeRegistry::instance().unregister("RegistryTest::First"));
    EXPECT_EQ(third, TypeRegistry::instance().findByWireName("RegistryTest::shared"));
}

// Listed first among the bases so that the next base sits behind it. A cast that merely reuses the
// address of the object then gives a wrong pointer.
struct Padding
{
    int64 pad = 1;
};
struct DefaultBase
{
    int32 a = 3;
};
// In the usual layout pad fills bytes 0 to 7, a starts at 8 and b at 12, so the DefaultBase
// pointer is 8 bytes past the object.
struct DefaultDerived : Padding, DefaultBase
{
    int32 b = 7;
};

TEST(TypeRegistry, DefaultInstanceIsLentToBasesAndTakenBackOnUnregister)
{
    // Registered by name alone, the base has no create function and so no default instance of its
    // own.
    TypeInfo* base =
        TypeRegistry::instance().registerType(Testing::namedRegistration("RegistryTest::DefaultBase"));
    EXPECT_EQ(nullptr, base->defaultInstance.load());

    const BaseInfo bases[] = {baseOf<DefaultDerived, DefaultBase>("RegistryTest::DefaultBase"),
                              baseOf<DefaultDerived, Padding>("RegistryTest::UnregisteredPadding")};
    TypeRegistration registration = registrationOf<DefaultDerived>("RegistryTest::DefaultDerived");
    registration.bases = bases;
    registration.baseCount = 2;
    TypeInfo* derived = TypeRegistry::instance().registerType(registration);

    auto* instance = static_cast<DefaultDerived*>(derived->defaultInstance.load());
    ASSERT_NE(nullptr, instance);
    // The derived type alone owns the object; its bases hold pointers to their own parts of it,
    // adjusted by the cast in each BaseInfo.
    EXPECT_TRUE(derived->ownsDefault);
    EXPECT_EQ(7, instance->b);
    EXPECT_EQ(static_cast<DefaultBase*>(instance), base->defaultInstance.load());
    EXPECT_FALSE(base->ownsDefault);
    // A base named only here becomes a placeholder that borrows the instance too.
    TypeInfo* padding = TypeRegistry::instance().lookup("RegistryTest::UnregisteredPadding");
    ASSERT_NE(nullptr, padding);
    EXPECT_FALSE(padding->isRegistered());
    EXPECT_EQ(static_cast<Padding*>(instance), padding->defaultInstance.load());

    // Borrowed pointers are cleared together with the owner's registration, so none is left
    // pointing into an object whose owner is gone. The base stays registered, so the null check at
    // the top of a repeated run relies on this too.
    EXPECT_TRUE(TypeRegistry::instance().unregister("RegistryTest::DefaultDerived"));
    EXPECT_EQ(nullptr, base->defaultInstance.load());
    EXPECT_EQ(nullptr, padding->defaultInstance.load());
}

TEST(TypeRegistry, TypesWithoutCreateOrDestroyHaveNoDefaultInstance)
{
    // A default instance could not be released without destroy, so none is kept even though create
    // is available.
    TypeRegistration noDestroy = registrationOf<int32>("RegistryTest::NoDestroy");
    noDestroy.destroy = nullptr;
    TypeRegistration nullCreate = registrationOf<int32>("RegistryTest::NullCreate");
    // Here create is set but yields null, which must leave both the pointer null and ownsDefault
    // false.
    nullCreate.create = []() -> void* { return nullptr; };
    EXPECT_EQ(nullptr, TypeRegistry::instance().registerType(noDestroy)->defaultInstance.load());
    TypeInfo* type = TypeRegistry::instance().registerType(nullCreate);
    EXPECT_EQ(nullptr, type->defaultInstance.load());
    EXPECT_FALSE(type->ownsDefault);
}

struct Marked
{
    int32 id = 0;
    int32 other = 0;
};

TEST(TypeRegistry, MarkedFieldIsFoundOnceAndCached)
{
    TypeRegistry::instance().registerType(fullRegistrationOf<int32>("RegistryTest::Int"));
    TypeInfo* plain = TypeRegistry::instance().registerType(registrationOf<Marked>("RegistryTest::Unmarked"));
    TypeRegistry::instance().addField(plain, fieldOf<&Marked::id>("id", "RegistryTest::Int"));
    TypeRegistry::instance().addField(plain, fieldOf<&Marked::other>("other", "RegistryTest::Int"));
    EXPECT_EQ(nullptr, plain->markedField());
    // A search that finds nothing is remembered as well: the index now holds kMarkedNone, and the
    // next call must answer null again.
    EXPECT_EQ(TypeDetails::kMarkedNone, plain->details.load()->markedFieldIndex.load());
    EXPECT_EQ(nullptr, plain->markedField());

    TypeInfo* marked = TypeRegistry::instance().registerType(registrationOf<Marked>("RegistryTest::Marked"));
    TypeRegistry::instance().addField(marked, fieldOf<&Marked::other>("other", "RegistryTest::Int"));
    // The marked field is added second, so the cached index has to be 1 and a leftover 0 cannot
    // pass by accident.
    TypeRegistry::instance().addField(marked, fieldOf<&Marked::id>("id", "RegistryTest::Int", kFieldMarked));
    const FieldEntry* entry = marked->markedField();
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("id", entry->field->name);
    EXPECT_EQ(1u, marked->details.load()->markedFieldIndex.load());
}

TEST(TypeRegistry, AddFieldAndFunctionOnlyOnRegisteredTypes)
{
    // Fields stay with a registered type, so without this a rerun would not start counting at one.
    forget({"RegistryTest::Counted"});
    TypeInfo* placeholder = TypeRegistry::instance().find("RegistryTest::StillPlaceholder", true);
    // Zero means refused: neither a placeholder nor a null type takes members. On success the
    // result is the number of fields, or of functions, that the type now has.
    EXPECT_EQ(0u, TypeRegistry::instance().addField(placeholder, FieldInfo{}));
    EXPECT_EQ(0u, TypeRegistry::instance().addFunction(placeholder, FunctionInfo{}));
    EXPECT_EQ(0u, TypeRegistry::instance().addField(nullptr, FieldInfo{}));

    TypeInfo* type = TypeRegistry::instance().registerType(registrationOf<Marked>("RegistryTest::Counted"));
    EXPECT_EQ(1u, TypeRegistry::instance().addField(type, fieldOf<&Marked::id>("id", "RegistryTest::Int")));
    EXPECT_EQ(2u,
              TypeRegistry::instance().addField(type, fieldOf<&Marked::other>("other", "RegistryTest::Int")));
    EXPECT_EQ(1u, TypeRegistry::instance().addFunction(type, FunctionInfo{"f"}));
    EXPECT_EQ(2u, TypeRegistry::instance().fieldArray("RegistryTest::Counted").size());
    EXPECT_EQ(1u, TypeRegistry::instance().functionArray("RegistryTest::Counted").size());
    EXPECT_EQ(sizeof(Marked), TypeRegistry::instance().sizeOf("RegistryTest::Counted"));
    EXPECT_EQ(0u, TypeRegistry::instance().sizeOf("RegistryTest::StillPlaceholder"));
    EXPECT_TRUE(TypeRegistry::instance().fieldArray("RegistryTest::StillPlaceholder").empty());
    // Where findFields answers null for an unknown name, fieldsOf gives a table without entries,
    // so the result can be read directly.
    EXPECT_TRUE(TypeRegistry::instance().fieldsOf("RegistryTest::StillPlaceholder", 1).entries().empty());
    // The type has two fields, yet a second argument of 4 yields an empty table.
    EXPECT_TRUE(TypeRegistry::instance().fieldsOf(type, 4).entries().empty());
}

TEST(TypeRegistry, DescriptionQueries)
{
    struct Iface
    {
        int64 i = 0;
    };
    struct Object : Padding, Iface
    {
    };
    // Padding and Iface are both ordinary C++ bases; only the list each is put in makes one a base
    // and the other an interface. Neither name is registered by a test, so the answers come from
    // this description.
    const BaseInfo bases[] = {baseOf<Object, Padding>("RegistryTest::QPadding")};
    const BaseInfo interfaces[] = {baseOf<Object, Iface>("RegistryTest::QIface")};
    TypeRegistration registration = Testing::namedRegistration("RegistryTest::QObject");
    registration.bases = bases;
    registration.baseCount = 1;
    registration.interfaces = interfaces;
    registration.interfaceCount = 1;
    TypeInfo* type = TypeRegistry::instance().registerType(registration);

    Object object;
    EXPECT_TRUE(type->isNamed("RegistryTest::QObject"));
    // One letter short: a prefix must not count as a match.
    EXPECT_FALSE(type->isNamed("RegistryTest::QObjec"));
    EXPECT_TRUE(type->isA("RegistryTest::QPadding"));
    EXPECT_TRUE(type->isA("RegistryTest::QIface"));
    EXPECT_FALSE(type->isA("RegistryTest::Other"));
    // isA accepts names from both lists, while implements accepts interfaces only.
    EXPECT_TRUE(type->implements("RegistryTest::QIface"));
    EXPECT_FALSE(type->implements("RegistryTest::QPadding"));
    EXPECT_EQ(&object, type->cast("RegistryTest::QObject", &object));
    // Iface lies behind Padding, so this pointer differs from the address of the object and shows
    // that the cast function was applied.
    EXPECT_EQ(static_cast<Iface*>(&object), type->cast("RegistryTest::QIface", &object));
    EXPECT_EQ(static_cast<Padding*>(&object), type->cast("RegistryTest::QPadding", &object));
    EXPECT_EQ(nullptr, type->cast("RegistryTest::Other", &object));
    // cast finds this base, but interfaceCast considers interfaces alone.
    EXPECT_EQ(nullptr, type->interfaceCast("RegistryTest::QPadding", &object));
    EXPECT_EQ(static_cast<Iface*>(&object), type->interfaceCast("RegistryTest::QIface", &object));
}

TEST(TypeRegistry, NamedValues)
{
    TypeRegistry::instance().registerType(fullRegistrationOf<std::string>("RegistryTest::Text"));
    NamedValue made = TypeRegistry::instance().makeValue("RegistryTest::Text");
    ASSERT_NE(nullptr, made.value());
    EXPECT_STREQ("RegistryTest::Text", made.typeName());
    EXPECT_EQ("", *static_cast<std::string*>(made.value()));

    NamedValue wrapped = TypeRegistry::instance().wrapValue("RegistryTest::Text", new std::string("kept"));
    NamedValue moved = std::move(wrapped);
    // Moving leaves null in the source, so a single NamedValue holds the string.
    EXPECT_EQ(nullptr, wrapped.value());
    EXPECT_EQ("kept", *static_cast<std::string*>(moved.value()));

    std::string outside = "not owned";
    // The string is a local variable, so the value must not delete it. The type name is not a
    // registered one and is handed back as given.
    NamedValue foreign = TypeRegistry::wrapForeign("any text", &outside);
    EXPECT_STREQ("any text", foreign.typeName());
    // An unregistered name still yields a NamedValue, with null inside for the caller to test.
    EXPECT_EQ(nullptr, TypeRegistry::instance().makeValue("RegistryTest::Unknown").value());
}

struct ConcurrentPart
{
    int64 first = 1;
};
// Padding puts the inherited field first behind pad. Reading it without the base adjustment would
// give the 1 stored in pad.
struct ConcurrentRecord : Padding, ConcurrentPart
{
    int32 value = 0;
};

// Threads register their own types, race to register one shared name and build and
// use the tables of one shared type, all at once.
TEST(TypeRegistry, ConcurrentRegistrationsAndLookups)
{
    // What the threads build on is registered before they start. Repeating RegistryTest::Int from
    // other tests is harmless, since the first description stands.
    TypeRegistry::instance().registerType(fullRegistrationOf<int32>("RegistryTest::Int"));
    TypeRegistry::instance().registerType(fullRegistrationOf<int64>("RegistryTest::Int64"));
    TypeInfo* part =
        TypeRegistry::instance().registerType(registrationOf<ConcurrentPart>("RegistryTest::ConcurrentPart"));
    TypeRegistry::instance().addField(part, fieldOf<&ConcurrentPart::first>("first", "RegistryTest::Int64"));

    constexpr int kThreads = 4;
    constexpr int kTypesPerThread = 40;
    std::atomic<int> ready{0};
    // Each thread writes only its own slot and the vectors never grow, so no lock is needed.
    // Failures are counted and asserted after the joins, which keeps the test macros out of the
    // threads.
    std::vector<TypeInfo*> contended(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value; a reference would follow the loop variable as it
    // changes.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                ++ready;
                // Holds every thread until all four are running, so that the registrations overlap
                // instead of following one another.
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                const BaseInfo bases[] = {
                    baseOf<ConcurrentRecord, ConcurrentPart>("RegistryTest::ConcurrentPart")};
                TypeRegistration shared = registrationOf<ConcurrentRecord>("RegistryTest::Contended");
                shared.bases = bases;
                shared.baseCount = 1;
                // Whichever thread comes first creates the type; the others must be given the same
                // TypeInfo.
                contended[t] = TypeRegistry::instance().registerType(shared);
                for (int i = 0; i < kTypesPerThread; ++i)
                {
                    // Thread and round make the name unique, such as Concurrent2_17. That gives 4
                    // * 40 = 160 types added while other threads are looking names up.
                    const std::string name =
                        "RegistryTest::Concurrent" + std::to_string(t) + "_" + std::to_string(i);
                    TypeRegistration registration = registrationOf<ConcurrentRecord>(name);
                    registration.bases = bases;
                    registration.baseCount = 1;
                    TypeInfo* type = TypeRegistry::instance().registerType(registration);
                    TypeRegistry::instance().addField(
                        type, fieldOf<&ConcurrentRecord::value>("value", "RegistryTest::Int"));

                    // Asked for after addField so that the table includes value. Inherited fields
                    // come first: entry 0 is first from ConcurrentPart, entry 1 the type's own
                    // value.
                    const MappedFields& fields = TypeRegistry::instance().fieldsOf(type, 1);
                    ConcurrentRecord record;
                    // In round 17 thread 2 stores 17 in first and 2 in value, and the entries must
                    // resolve to exactly these from the address of the whole record.
                    record.first = i;
                    record.value = t;
                    const bool ok = TypeRegistry::instance().lookup(name) == type &&
                                    TypeRegistry::instance().findByWireName(name) == type &&
                                    fields.entries().size() == 2 &&
                                    *static_cast<int64*>(fields.entries()[0].resolve(&record)) == i &&
                                    *static_cast<int32*>(fields.entries()[1].resolve(&record)) == t &&
                                    TypeRegistry::instance().isRegistered("RegistryTest::Contended");
                    // No thread adds a field to the contended type, so its table holds the
                    // inherited one alone. Several threads may ask for it before it is built.
                    const MappedFields& sharedFields = TypeRegistry::instance().fieldsOf(contended[t], 1);
                    const bool sharedOk =
                        sharedFields.entries().size() == 1 &&
                        *static_cast<int64*>(sharedFields.entries()[0].resolve(&record)) == i;
                    if (!ok || !sharedOk) ++failures[t];
                }
            });
    // Joining comes before the checks because it makes the plain ints and pointers written by the
    // threads visible here.
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(0, failures[t]) << "thread " << t;
        EXPECT_EQ(contended[0], contended[t]);
    }
}

} // namespace
} // namespace Quelmarsh::Core
