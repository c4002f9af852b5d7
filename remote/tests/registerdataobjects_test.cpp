/*
 * Checks that registering the remote data types holds up when two threads make the first calls
 * together, and that field descriptions keep their order. The table kTypes drives the first test:
 * a child process registers everything, takes each row through check and reports by its exit code.
 * The second test runs in the test process itself and looks closely at one record's fields and one
 * type's base.
 */
#include "remote/registerdataobjects.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>

namespace Quelmarsh::Zentrome
{
namespace
{

struct Expected
{
    const char* name;
    const char* wireName; // namespace and tag, or namespace and short name
    // Flag and list rows have 0 here and records at least 1. Fields appended twice would show as a
    // larger number, such as 12 instead of 6 for RawAttributeRecord.
    std::size_t fields;
    // True demands the very coder object that IORegistry holds for the name; false demands that no
    // coder is attached.
    bool coded;
};

// A wire name can't be worked out from the registered name, as IncludeArgs with its tag
// include-record shows, so each row spells out both.
const Expected kTypes[] = {
    {"Zentrome::CollectArgsFlags", "Zentrome::CollectArgsFlags", 0, true},
    {"Zentrome::IncludeFlags", "Zentrome::IncludeFlags", 0, true},
    {"Zentrome::MessageFlags", "Zentrome::MessageFlags", 0, true},
    {"Zentrome::RemoveFlags", "Zentrome::RemoveFlags", 0, true},
    {"Zentrome::ResultFlags", "Zentrome::ResultFlags", 0, true},
    {"Zentrome::ScanArgsFlags", "Zentrome::ScanArgsFlags", 0, true},
    {"Zentrome::ScanStatesFlags", "Zentrome::ScanStatesFlags", 0, true},
    {"Zentrome::EncodedString", "Zentrome::encoded-string", 1, false},
    {"Zentrome::ContentArchive", "Zentrome::content-archive", 10, false},
    {"Zentrome::IncludeArgs", "Zentrome::include-record", 2, false},
    {"Zentrome::ScanArgs", "Zentrome::scan-args", 6, false},
    {"Zentrome::CollectArgs", "Zentrome::collect-args", 4, false},
    {"Zentrome::ResultArgs", "Zentrome::result-args", 4, false},
    {"Zentrome::RawAttributeRecord", "Zentrome::raw-attribute-record", 6, false},
    {"Zentrome::ContentArchive___array_list", "Zentrome::ContentArchive___array_list", 0, true},
    {"Zentrome::RawAttributeRecord___array_list", "Zentrome::RawAttributeRecord___array_list", 0, true},
    {"Zentrome::EncodedString___array_list", "Zentrome::EncodedString___array_list", 0, true},
    {"Zentrome::IncludeArgs___array_list", "Zentrome::IncludeArgs___array_list", 0, true},
};

// Ends the process with code 1 at the first failed condition, since a gtest failure recorded in
// the death test's child would not reach the parent. Later checks may therefore dereference what
// an earlier one tested.
void check(bool condition, const char* what, const char* name)
{
    if (condition) return;
    std::fprintf(stderr, "failed: %s of %s\n", what, name);
    std::_Exit(1);
}

// The first calls of the process come from two threads at once; each type ends up
// registered once with its fields once, and each coder type with the registry's coder.
TEST(RegisterDataObjectsDeathTest, ConcurrentFirstCallsRegisterEverythingOnce)
{
    // The threadsafe style starts the test binary afresh for the child, so registrations made by
    // other tests in this process can't turn the racing calls into repeated ones.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        // Neither thread gets past the latch until both have arrived, which brings the two calls
        // close together.
        std::latch start(2);
        auto call = [&]
        {
            start.arrive_and_wait();
            registerDataObjectCoders();
        };
        std::thread first(call);
        std::thread second(call);
        first.join();
        second.join();
        // With both threads joined, further calls must not add a type or a field a second time.
        registerDataObjectCoders();
        registerDataObjectTypes();

        Core::TypeRegistry& types = Core::TypeRegistry::instance();
        for (const Expected& expected : kTypes)
        {
            const Core::TypeInfo* type = types.lookup(expected.name);
            check(type && type->isRegistered(), "registration", expected.name);
            // Compares pointers: both names have to lead to the same TypeInfo, not merely to equal
            // ones.
            check(types.findByWireName(expected.wireName) == type, "wire name", expected.name);
            check(types.fieldArray(expected.name).size() == expected.fields, "field count", expected.name);
            check(type->create && type->destroy && type->copy && type->move && type->equals, "operations",
                  expected.name);
            check(type->defaultInstance.load() != nullptr, "default instance", expected.name);
            const Core::BinaryIO* attached = type->binaryIO.load();
            check(expected.coded ? attached == Core::IORegistry::entry(expected.name).dataIO
                                 : attached == nullptr,
                  "coder", expected.name);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

TEST(RegisterDataObjects, FieldsKeepTheirNamesTypesAndIndexes)
{
    registerDataObjectTypes();
    const auto fields = Core::TypeRegistry::instance().fieldArray("Zentrome::RawAttributeRecord");
    const char* names[] = {"attrId", "attrName", "metaInfo", "attrType", "precision", "flags"};
    const char* typeNames[] = {"Zentrome::EncodedString",
                               "Zentrome::EncodedString",
                               "Zentrome::EncodedString",
                               "int32",
                               "int16",
                               "uint64"};
    // Stops before the loop when the count is off, because the loop runs over fields while names
    // and typeNames hold six entries.
    ASSERT_EQ(6u, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_STREQ(names[i], fields[i].name);
        EXPECT_STREQ(typeNames[i], fields[i].typeName);
        EXPECT_EQ(i, fields[i].kindNumber);
        EXPECT_EQ(0, fields[i].flags);
    }
    const Core::TypeInfo* text = Core::TypeRegistry::instance().lookup("Zentrome::EncodedString");
    // bases[0] may only be read once a base is known to exist.
    ASSERT_EQ(1u, text->baseCount);
    EXPECT_STREQ("Core::IReference", text->bases[0].name);
}

} // namespace
} // namespace Quelmarsh::Zentrome
