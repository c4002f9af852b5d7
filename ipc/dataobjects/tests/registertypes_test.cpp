/*
 * Checks what registerTypes leaves in the type registry for the control and remote message types:
 * defaults, answer types, coders, fields and value operations. Lookups go through `registered`,
 * which registers first, so a test does not depend on another having run before it. Registering
 * again must change nothing. The last test makes two first calls at once in a process of its own
 * and compares the field lists there.
 */
#include "ipc/dataobjects/registertypes.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/remotemessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <string_view>
#include <thread>

namespace Quelmarsh::DTOIPC
{
namespace
{

const Core::TypeInfo* registered(const char* name)
{
    registerTypes();
    return Core::TypeRegistry::instance().lookup(name);
}

TEST(RegisterTypes, AFreshRemoteCallHasNoMethodAndNoArguments)
{
    // Created through the registry and not by a constructor call, so the registered create
    // operation is what the defaults are checked on.
    const Core::AnyObject call = Core::AnyObject::create(registered("DTOIPC::Remote::Call"));
    ASSERT_NE(nullptr, call.value());
    const auto& fresh = *static_cast<const RemoteCall*>(call.value());
    EXPECT_EQ(255, fresh.method);
    EXPECT_EQ(0, fresh.argCount);
    EXPECT_EQ(0u, fresh.objectId);
    for (const Core::AnyObject& slot : fresh.args)
        EXPECT_TRUE(slot.isEmpty());
}

// `answer` is the name recorded in relatedType; a type without an answer records the text "void",
// not null. `coded` tells whether registration must attach a coder to the type.
struct TypeCase
{
    const char* name;
    const char* answer;
    bool coded;
};

TEST(RegisterTypes, EveryTypeRecordsItsAnswerAndItsForm)
{
    const TypeCase cases[] = {
        {"DTOIPC::Escape", "bool", false},
        {"DTOIPC::Ping", "DTOIPC::Ping", false},
        {"DTOIPC::StatisticsDTO", "void", false},
        {"DTOIPC::GetStatistics", "DTOIPC::StatisticsDTO", false},
        {"DTOIPC::BindRemote", "DTOIPC::BindRemote", false},
        {"DTOIPC::Bulk", "DTOIPC::Bulk", true},
        {"DTOIPC::ChainResponse", "void", true},
        {"DTOIPC::Chain", "DTOIPC::ChainResponse", true},
        {"DTOIPC::Remote::Call", "DTOIPC::Remote::Response", true},
        {"DTOIPC::Remote::Response", "void", true},
        {"DTOIPC::IRemoteService", "void", false},
    };
    for (const TypeCase& expected : cases)
    {
        // The assertions below end the test at the first bad type; the trace adds its name to the
        // failure.
        SCOPED_TRACE(expected.name);
        const Core::TypeInfo* type = registered(expected.name);
        ASSERT_NE(nullptr, type);
        ASSERT_TRUE(type->isRegistered());
        ASSERT_NE(nullptr, type->relatedType);
        EXPECT_EQ(std::string_view(expected.answer), type->relatedType);
        EXPECT_EQ(expected.coded, type->binaryIO.load() != nullptr);
        EXPECT_EQ(nullptr, type->equals);
    }
    EXPECT_EQ("DTOIPC::Remote", registered("DTOIPC::Remote::Call")->namespaceName());
    // The built-in values travel with their coders once the layer is set up.
    EXPECT_NE(nullptr, registered("bool")->binaryIO.load());
    EXPECT_NE(nullptr, registered("Core::String")->binaryIO.load());
}

TEST(RegisterTypes, TheServiceInterfaceIsAReferenceWithoutValueOperations)
{
    const Core::TypeInfo* service = registered("DTOIPC::IRemoteService");
    // The registered size is that of a pointer, not of an object. The four value operations are
    // null, so generic code has to check them before calling.
    EXPECT_EQ(sizeof(void*), service->size);
    EXPECT_NE(nullptr, service->selfAccessor);
    EXPECT_EQ(nullptr, service->create);
    EXPECT_EQ(nullptr, service->destroy);
    EXPECT_EQ(nullptr, service->copy);
    EXPECT_EQ(nullptr, service->move);
}

// The control types' fields, as the object form names them; checked after concurrent
// first calls too, where a second registration would show as doubled fields.
bool controlFieldsAreExact()
{
    struct Expected
    {
        const char* type;
        std::initializer_list<std::pair<std::string_view, std::string_view>> fields;
    };
    const Expected all[] = {
        {"DTOIPC::Escape", {{"confirm", "bool"}}},
        {"DTOIPC::Ping", {{"response", "Core::String"}}},
        {"DTOIPC::StatisticsDTO", {{"doc", "Core::String"}}},
        {"DTOIPC::GetStatistics", {{"summary", "bool"}}},
        {"DTOIPC::BindRemote", {{"id", "uint64"}, {"drop", "bool"}}},
        {"DTOIPC::Bulk", {}},
        {"DTOIPC::Remote::Call", {}},
    };
    for (const Expected& expected : all)
    {
        const auto fields = Core::TypeRegistry::instance().fieldArray(expected.type);
        // The count is compared first. It catches fields registered twice and types that should
        // have none, such as Bulk, and it keeps the index below within range.
        if (fields.size() != expected.fields.size()) return false;
        std::size_t index = 0;
        for (const auto& [name, typeName] : expected.fields)
        {
            const Core::FieldInfo& field = fields[index++];
            if (name != field.name || typeName != field.typeName || field.flags != 0) return false;
        }
    }
    return true;
}

TEST(RegisterTypes, ControlTypesDeclareTheirFields)
{
    // controlFieldsAreExact only looks fields up, so the types have to be registered before it is
    // called.
    registerTypes();
    EXPECT_TRUE(controlFieldsAreExact());
}

// Runs in a fresh process, where these are the first calls.
void registerFromTwoThreadsAtOnce()
{
    // The latch opens when both threads have arrived, which makes their calls to registerTypes
    // overlap as closely as possible.
    std::latch start(2);
    auto race = [&]
    {
        start.arrive_and_wait();
        registerTypes();
    };
    std::thread first(race);
    std::thread second(race);
    first.join();
    second.join();
    // The parent process sees only the exit code, so the result of the comparison is turned into 0
    // or 1.
    std::exit(controlFieldsAreExact() ? 0 : 1);
}

TEST(RegisterTypesDeathTest, ConcurrentFirstCallsRegisterEachTypeOnce)
{
    // The "threadsafe" style starts the test program anew for the child. A plain fork would
    // inherit the types that earlier tests registered, and the calls would no longer be the first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(registerFromTwoThreadsAtOnce(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh::DTOIPC
