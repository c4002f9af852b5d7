/*
 * Checks what the type repository knows about the registry's types: their names, bases, fields,
 * methods and value holders. The tests register a type, look it up by id, and then read or change
 * objects through the untyped reflection interfaces, comparing the outcome with the typed members.
 * ReadyFuture and Registry stand in for a real service, so a method can be invoked and its future
 * examined without any connection.
 */
#include "core/referenceimpl.h"
#include "ipc/reflection/typerepository.h"
#include "registry/dtk/identitybase.h"
#include "registry/records/futuretypes.h"
#include "registry/records/iserviceregistry.h"
#include "registry/records/records.h"
#include "registry/records/values.h"
#include "registry/tests/records_testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using namespace Testing;

// Gives a new holder for a value of the type, or null when the type is unknown or has no creator.
std::unique_ptr<RTK::IAnyValue> newValue(RTK::TypeId id)
{
    // The lock is held until the function returns, so the entry and its creator are both used
    // under it.
    auto guard = RTK::TypeRepository::lock();
    RTK::TypeEntry* entry = RTK::TypeRepository::entry(id);
    if (!entry || !entry->creator) return nullptr;
    return entry->creator->create();
}

// The type must be registered and the field must exist. A failure is reported with EXPECT because
// the fatal assertions of GoogleTest work only in functions that return void.
const RTK::IField& fieldOf(RTK::TypeId type, const char* name)
{
    const RTK::IField* field = RTK::TypeRepository::reflectedType(type)->findField(name);
    EXPECT_NE(nullptr, field) << name;
    return *field;
}

TEST(RegistryValues, QueriesCompareAllFiveFields)
{
    auto a = newValue(ServiceQuery::registerType());
    auto b = newValue(ServiceQuery::registerType());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // The holder gives out an untyped pointer, so the cast must name exactly the type the holder
    // was created for.
    auto& query = *static_cast<ServiceQuery*>(a->data());
    query.name = "zentrome";
    query.clientName = "Host 1";
    // Assigning copies the query, so the change made to b below leaves a as it was and the two
    // become unequal.
    b->assign(&query);
    EXPECT_TRUE(a->equals(b->data()));

    static_cast<ServiceQuery*>(b->data())->clientName = "Host 2";
    EXPECT_FALSE(a->equals(b->data()));

    // Clearing brings back the default-constructed value, whatever was assigned before.
    b->clear();
    EXPECT_EQ(ServiceQuery(), *static_cast<ServiceQuery*>(b->data()));
}

TEST(RegistryValues, ResetGivesEachFieldItsDefault)
{
    IPtr<ServiceRecord> record = service("zentrome");
    record->maxClients = 999;
    record->path = Core::Path("/Applications/Zentrome.app");
    ServiceInfo info;
    info.url.bytes = "ipc:///tmp/varn_server_1_0_0";

    // A reset works on one field of the object it is given. The name is set as well but not reset,
    // and its survival below shows that the other members stay untouched.
    fieldOf(ServiceRecord::registerType(), "max-clients").reset(record.get());
    fieldOf(ServiceRecord::registerType(), "path").reset(record.get());
    fieldOf(ServiceInfo::registerType(), "url").reset(&info);

    EXPECT_EQ(0, record->maxClients);
    EXPECT_TRUE(record->path.isEmpty());
    EXPECT_EQ("zentrome", record->name);
    EXPECT_TRUE(info.url.bytes.empty());
}

TEST(RegistryValues, FieldsCompareTheirOwnValuesAndPathsByBytes)
{
    const RTK::IField& path = fieldOf(ServiceRecord::registerType(), "path");
    const RTK::IField& url = fieldOf(ServiceRecord::registerType(), "url");
    IPtr<ServiceRecord> a = service("zentrome", "ipc:///tmp/a");
    IPtr<ServiceRecord> b = service("zentrome", "ipc:///tmp/a");
    // The two paths differ only in letter case. A file system that ignores case could take them
    // for the same file, but the field compares bytes and finds them different.
    a->path = Core::Path("/Applications/Zentrome.app");
    b->path = Core::Path("/applications/zentrome.app");
    EXPECT_FALSE(path.equals(a.get(), b.get()));
    // The records still differ in their paths here, so equality shows that a field looks at its
    // own member alone.
    EXPECT_TRUE(url.equals(a.get(), b.get()));
    b->path = a->path;
    EXPECT_TRUE(path.equals(a.get(), b.get()));

    // The field reaches the member through the record's start, past every base.
    const Core::String changed = "ipc:///tmp/b";
    url.setValue(b.get(), &changed);
    EXPECT_EQ(changed, b->url);
}

TEST(RegistryTypes, RegisteringAgainKeepsTheIdAndAddsNothing)
{
    const RTK::TypeId id = ProcessRecord::registerType();
    const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(id);
    // The count is read before the second registration, as a type that added its fields again
    // would keep its id and yet report more of them.
    const uint32 fields = type->fieldCount();
    EXPECT_EQ(id, ProcessRecord::registerType());
    EXPECT_EQ(type, RTK::TypeRepository::reflectedType(id));
    EXPECT_EQ(fields, type->fieldCount());
    EXPECT_EQ(1u, type->aggregateCount());
}

TEST(RegistryTypes, NamesAndBasesOfEveryType)
{
    struct Case
    {
        RTK::TypeId id;
        const char* name;
        RTK::TypeId base; // 0: none
    };
    // These two ids are the base of several rows below, so they are obtained once before the table
    // is filled.
    const RTK::TypeId object = Object::registerType();
    const RTK::TypeId document = DTK::Document<Object>::registerType();
    // A name does not identify a type: every group is called dtk::group whatever it holds. The
    // rows therefore give bases by id, and the check after the loop confirms that two groups with
    // the same name have different ids.
    const Case cases[] = {
        {RTK::IdentityBase<uint64>::registerType(), "IdentityBase_uint64", 0},
        {DTK::Object<Object>::registerType(), "dtk::object", RTK::IdentityBase<uint64>::registerType()},
        {object, "object", DTK::Object<Object>::registerType()},
        {ServiceRecord::registerType(), "service-record", object},
        {DTK::Group<ServiceRecord, Object>::registerType(), "dtk::group", object},
        {DTK::Group<ClientRecord, Object>::registerType(), "dtk::group", object},
        {Services::registerType(), "services", DTK::Group<ServiceRecord, Object>::registerType()},
        {Clients::registerType(), "clients", DTK::Group<ClientRecord, Object>::registerType()},
        {Processes::registerType(), "processes", DTK::Group<ProcessRecord, Object>::registerType()},
        {document, "dtk::doc", object},
        {ServicesDocument::registerType(), "services-document", document},
        {ProcessesDocument::registerType(), "processes-document", document},
        {ClientRecord::registerType(), "client-record", object},
        {ProcessRecord::registerType(), "process-record", object},
        {ServiceQuery::registerType(), "service-query", 0},
        {ServiceInfo::registerType(), "service-info", 0},
        {IServiceRegistry::registerType(), "IServiceRegistry", 0},
    };
    for (const Case& c : cases)
    {
        const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_EQ(c.name, type->name());
        EXPECT_EQ(c.name, RTK::TypeRepository::typeName(c.id));
        // No type here has more than one base, so the expected number is 1 or 0 depending on
        // whether the row names one.
        EXPECT_EQ(c.base ? 1u : 0u, type->bases().size()) << c.name;
        // Taking the front of an empty list is undefined, so the base is compared only where the
        // row expects one.
        if (c.base)
        {
            EXPECT_EQ(c.base, type->bases().front()->id()) << c.name;
        }
        // No registry field is embedded.
        EXPECT_TRUE(type->embeddedFields().empty()) << c.name;
        for (const RTK::IField* field : type->fields())
            EXPECT_EQ(nullptr, field->embeddedType()) << c.name << " " << field->name();
    }
    const RTK::TypeId serviceGroup = DTK::Group<ServiceRecord, Object>::registerType();
    const RTK::TypeId clientGroup = DTK::Group<ClientRecord, Object>::registerType();
    EXPECT_NE(serviceGroup, clientGroup);
}

TEST(RegistryTypes, OnlyTheValueTypesHaveValueCreators)
{
    // Values that are copied can be created by the repository. Records and groups are
    // reference-counted objects made with new, and for those the answer is null.
    EXPECT_NE(nullptr, newValue(ServiceQuery::registerType()));
    EXPECT_NE(nullptr, newValue(ServiceInfo::registerType()));
    EXPECT_NE(nullptr, newValue(RTK::IdentityBase<uint64>::registerType()));
    EXPECT_EQ(nullptr, newValue(ServiceRecord::registerType()));
    EXPECT_EQ(nullptr, newValue(Services::registerType()));
}

// A future that is complete from the start.
class ReadyFuture final : public Core::ReferenceImpl<Threading::IFuture<ServiceInfo>>
{
public:
    explicit ReadyFuture(const char* url) { info.url.bytes = url; }
    bool wait(Threading::Milliseconds) override { return true; }
    bool isValid() override { return true; }
    bool isKept() override { return true; }
    // The reference points into the future itself, so it is valid only while someone holds the
    // future.
    const ServiceInfo& get() override { return info; }
    // The result is already there, so the continuation runs on the caller's stack before then
    // returns; nothing is stored for later.
    IFuture& then(Continuation continuation) override
    {
        continuation(info);
        return *this;
    }

private:
    ServiceInfo info;
};

ServiceInfoFuture ready(const char* url)
{
    // The template argument makes the pointer one to the interface instead of ReadyFuture. It
    // takes over the reference the new object starts with, so the count is 1.
    return owned<Threading::IFuture<ServiceInfo>>(new ReadyFuture(url));
}

// Answers a ready future naming the method that was called.
class Registry final : public IServiceRegistry
{
public:
    ServiceInfoFuture registerClientWithService(const ServiceQuery& query) override
    {
        // The query is kept so that a test can compare what arrived with what it put in.
        lastQuery = query;
        return ready("register");
    }
    ServiceInfoFuture unregisterClientFromService(const ServiceQuery& query) override
    {
        lastQuery = query;
        return ready("unregister");
    }
    ServiceQuery lastQuery;
};

TEST(RegistryMethods, DescribeTheirResultAndOneParameter)
{
    // The future types are registered first, as the lookups by name and id below depend on it.
    registerFutureTypes();
    const RTK::TypeId future = RTK::typeIdOf<ServiceInfoFuture>();
    EXPECT_EQ("Threading::Future<ServiceInfo>", RTK::TypeRepository::typeName(future));
    EXPECT_EQ("Threading::Future<Id>", RTK::TypeRepository::typeName(RTK::typeIdOf<IdFuture>()));

    const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(IServiceRegistry::registerType());
    ASSERT_EQ(2u, type->methods().size());
    EXPECT_EQ("registerClientWithService", type->methods()[0]->name());
    EXPECT_EQ("unregisterClientFromService", type->methods()[1]->name());
    for (const RTK::IMethod* method : type->methods())
    {
        // Position 0 is the result and parameters start at 1. Asking beyond the last one gives
        // type id 0, and the total of 2 includes the result.
        EXPECT_EQ(future, method->valueTypeId(0));
        EXPECT_EQ(ServiceQuery::registerType(), method->valueTypeId(1));
        EXPECT_EQ(0u, method->valueTypeId(2));
        EXPECT_EQ(2u, method->valueCount());
    }
}

TEST(RegistryMethods, InvokeCallsTheNamedFunctionAndHoldsTheFuture)
{
    Registry registry;
    const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(IServiceRegistry::registerType());
    RTK::ParameterValues values;
    ServiceQuery query;
    query.clientName = "Host 1";
    // Only the parameter is filled in. Position 0 stays empty for the invocation to store the
    // result.
    values.set(1, std::make_unique<RTK::AnyValue<ServiceQuery>>(query));

    // The object is passed as the interface on which the methods were registered, so the pointer
    // refers to that part of it.
    type->findMethod("unregisterClientFromService")
        ->invoke(static_cast<IServiceRegistry*>(&registry), values);

    EXPECT_EQ(query, registry.lastQuery);
    RTK::IAnyValue* result = values.valueAt(0);
    ASSERT_NE(nullptr, result);
    ASSERT_EQ(RTK::typeIdOf<ServiceInfoFuture>(), result->typeId());
    // This is a reference to the stored pointer, not a copy, as a copy would raise the count
    // checked at the end. A count of 1 there means that the values alone hold the future and the
    // call left no extra reference.
    const ServiceInfoFuture& held = *static_cast<const ServiceInfoFuture*>(result->data());
    ASSERT_TRUE(held);
    EXPECT_EQ("unregister", held->get().url.bytes);
    EXPECT_EQ(1, static_cast<ReadyFuture*>(held.get())->referenceCount());
}

TEST(FutureValues, HoldersCountReferencesAndCompareByIdentity)
{
    registerFutureTypes();
    auto holder = newValue(RTK::typeIdOf<ServiceInfoFuture>());
    ASSERT_NE(nullptr, holder);
    // A new future holder starts out empty.
    EXPECT_FALSE(*static_cast<ServiceInfoFuture*>(holder->data()));

    // The raw pointer only serves to read the count and cast; the reference belongs to the pointer
    // made in the next line.
    ReadyFuture* future = new ReadyFuture("a");
    const ServiceInfoFuture given = owned(static_cast<Threading::IFuture<ServiceInfo>*>(future));
    holder->assign(&given);
    // One reference belongs to the given pointer and one to the holder. The clone below adds a
    // third and gives it back when its block ends.
    EXPECT_EQ(2, future->referenceCount());
    {
        auto copy = holder->clone();
        EXPECT_EQ(3, future->referenceCount());
        EXPECT_TRUE(copy->equals(holder->data()));
    }
    EXPECT_EQ(2, future->referenceCount());

    // This future has the same content as the first but is another object, so the holder must not
    // call them equal.
    const ServiceInfoFuture other =
        owned(static_cast<Threading::IFuture<ServiceInfo>*>(new ReadyFuture("a")));
    EXPECT_FALSE(holder->equals(&other));
    // Clearing gives up the holder's reference at once, leaving only the given pointer's.
    holder->clear();
    EXPECT_EQ(1, future->referenceCount());
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
