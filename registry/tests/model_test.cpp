/*
 * Checks the record model through reflection: which types it knows, what fields and collections
 * they have and what it creates for them. Most tests use the shared Model instance and look types
 * up by name, while the last one fills a model of its own. The expected names and their order are
 * written out here, so adding, renaming or moving a type or field means changing these lists too.
 */
#include "registry/records/model.h"
#include "registry/records/records.h"
#include "registry/records/values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

std::vector<std::string> fieldNames(const RTK::IReflectedType& type)
{
    std::vector<std::string> names;
    for (const RTK::IField* field : type.fields())
        names.push_back(field->name());
    return names;
}

const RTK::IReflectedType& typeNamed(const char* name)
{
    // ASSERT_NE works only in functions that return void, so a failed lookup is reported here
    // without ending the function. Callers have to pass a name that the model has entered.
    const RTK::IReflectedType* type = Model::instance().types().findTypeByName(name);
    EXPECT_NE(nullptr, type) << name;
    return *type;
}

TEST(Model, EntersTheRootAndTheEightRecordTypesInOrder)
{
    Model& model = Model::instance();
    std::vector<std::string> names;
    for (const auto& entered : model.enteredTypes())
    {
        names.push_back(entered.entity->name());
        EXPECT_EQ(Object::registerType(), entered.rootType);
    }
    // The root comes first, and after it each record type stands before its collection and each
    // collection before its document.
    EXPECT_EQ((std::vector<std::string>{"object", "service-record", "services", "services-document",
                                        "client-record", "clients", "process-record", "processes",
                                        "processes-document"}),
              names);
    EXPECT_EQ(names.size(), model.typeRecords().count());
    EXPECT_EQ(Object::registerType(), model.rootType());
    EXPECT_EQ("1.0", model.version());
}

TEST(Model, ServiceRecordsListTheirFieldsAfterTheIdAndHaveADefaultPrototype)
{
    const RTK::IReflectedType& type = typeNamed("service-record");
    EXPECT_EQ((std::vector<std::string>{"id", "name", "version", "url", "max-clients", "path"}),
              fieldNames(type));

    const auto* entered = Model::instance().findType(type.id());
    ASSERT_NE(nullptr, entered);
    ASSERT_TRUE(entered->prototype);
    // The prototype is compared field by field with a newly constructed record, so a changed
    // default value needs no change here.
    ServiceRecord fresh;
    for (const RTK::IField* field : type.fields())
        EXPECT_TRUE(field->equals(entered->prototype.get(), &fresh)) << field->name();
    EXPECT_EQ(type.id(), entered->prototype->typeId()); // bound to its entity
}

TEST(Model, ProcessRecordsHoldOneSingleClientsCollection)
{
    const RTK::IReflectedType& type = typeNamed("process-record");
    EXPECT_EQ((std::vector<std::string>{"id", "name", "version", "process-id", "num-clients",
                                        "shutdown-triggered"}),
              fieldNames(type));
    // The clients group is not among the fields above; it is reached as an aggregate. Its capacity
    // of 1 allows a single group, yet it shares its family id with the aggregate that holds the
    // records of a services group.
    const auto aggregates = RTK::Aggregates::Provider<Object>::instance().aggregates(type);
    ASSERT_EQ(1u, aggregates.size());
    EXPECT_EQ(1, aggregates[0]->capacity());
    EXPECT_EQ("clients", RTK::TypeRepository::typeName(aggregates[0]->elementType()));
    EXPECT_TRUE(aggregates[0]->name().empty());
    EXPECT_EQ(aggregates[0]->familyId(),
              RTK::Aggregates::Provider<Object>::instance().aggregates(typeNamed("services"))[0]->familyId());
}

TEST(Model, CreatesEveryRecordTypeFreshAndNothingForTypesWithoutCreator)
{
    Model& model = Model::instance();
    for (const char* name : {"service-record", "services", "services-document", "client-record", "clients",
                             "process-record", "processes", "processes-document"})
    {
        const RTK::IReflectedType& type = typeNamed(name);
        IPtr<Object> object = model.objectCreator().createObject(&type);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(type.id(), object->reflectedTypeId()) << name;
        EXPECT_EQ(name, object->entity()->name());
        // A new object belongs to no document: it has no number and no parent, and the pointer
        // held here is its only reference.
        EXPECT_EQ(0u, object->id) << name;
        EXPECT_EQ(nullptr, object->parent()) << name;
        EXPECT_EQ(1, object->referenceCount()) << name;
    }
    // The root type is known to the model, as the lookup by name shows, but has no creator. It
    // gives an empty pointer just like a type that was not entered and a null type.
    EXPECT_FALSE(model.createObject(&typeNamed("object")));
    EXPECT_FALSE(model.createObject(RTK::TypeRepository::reflectedType(ServiceQuery::registerType())));
    EXPECT_FALSE(model.createObject(nullptr));
}

TEST(DomainModel, SkipsTypesThatDoNotDeriveFromTheRoot)
{
    // A local model keeps these entries out of the shared instance.
    DTK::DomainModel<Object> model;
    EXPECT_TRUE(model.enterType<Object>());
    EXPECT_FALSE(model.enterType<ServiceQuery>());
    EXPECT_TRUE(model.enterType<ClientRecord>());
    // The refused type leaves no trace: only the root and the client record are counted, and the
    // client record can still be entered after the refusal.
    EXPECT_EQ(2u, model.enteredTypes().size());
    EXPECT_FALSE(model.types().containsName("service-query"));
    EXPECT_FALSE(model.createObject(RTK::TypeRepository::reflectedType(ServiceQuery::registerType())));
    EXPECT_TRUE(model.createObject(RTK::TypeRepository::reflectedType(ClientRecord::registerType())));
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
