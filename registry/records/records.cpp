/*
 * Gives the records, groups and documents their reflected names and structure, and decides when
 * two records count as equal. Each describe sets the type's name, declares the base, then adds
 * whatever fields or child group the type has. The XML format builds on these names: a type's name
 * becomes its element name, and a field's name the key of its serializer. Renaming one therefore
 * changes which files can be read.
 */
#include "registry/records/records.h"

#include "registry/dtk/aggregates.h"

#include <memory>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

// Registers Base and declares it as Self's base.
template <class Self, class Base>
void baseOn(RTK::ReflectedType& type)
{
    // Registered first, so that the base is known by the time it is declared. The same happens one
    // level up, where Object declares its own base.
    Base::registerType();
    RTK::declareBase<Self, Base>(type);
}

template <class Owner, class Child>
void singleChild(RTK::ReflectedType& type, IPtr<Child> Owner::*member)
{
    type.addAggregate(std::make_unique<RTK::Aggregates::SingleAggregate<Owner, Child, Object>>(member));
}

} // namespace

// The root type has no fields of its own to declare; it only adds a name above its base.
void Object::describe(RTK::ReflectedType& type)
{
    type.setName("object");
    baseOn<Object, DTK::Object<Object>>(type);
}

void ServiceRecord::describe(RTK::ReflectedType& type)
{
    type.setName("service-record");
    baseOn<ServiceRecord, Object>(type);
    RTK::declareField(type, "name", &ServiceRecord::name);
    RTK::declareField(type, "version", &ServiceRecord::version);
    RTK::declareField(type, "url", &ServiceRecord::url);
    RTK::declareField(type, "max-clients", &ServiceRecord::maxClients);
    RTK::declareField(type, "path", &ServiceRecord::path);
}

// A changed maxClients makes a different record: with name, version and path the same, limits of 1
// and 2 do not match.
bool ServiceRecord::operator==(const ServiceRecord& other) const
{
    return name == other.name && version == other.version && maxClients == other.maxClients &&
           path == other.path;
}

void ClientRecord::describe(RTK::ReflectedType& type)
{
    type.setName("client-record");
    baseOn<ClientRecord, Object>(type);
    RTK::declareField(type, "name", &ClientRecord::name);
    RTK::declareField(type, "process-id", &ClientRecord::processId);
    RTK::declareField(type, "path", &ClientRecord::path);
    RTK::declareField(type, "shutdown-triggered", &ClientRecord::shutdownTriggered);
}

// The path is compared as a string here, while a service record compares a Core::Path.
bool ClientRecord::operator==(const ClientRecord& other) const
{
    return name == other.name && processId == other.processId && path == other.path;
}

// Adds only a name and a type id to the group, which is what ties the element "services" to this
// class.
void Services::describe(RTK::ReflectedType& type)
{
    type.setName("services");
    baseOn<Services, DTK::Group<ServiceRecord, Object>>(type);
}

void Clients::describe(RTK::ReflectedType& type)
{
    type.setName("clients");
    baseOn<Clients, DTK::Group<ClientRecord, Object>>(type);
}

void ProcessRecord::describe(RTK::ReflectedType& type)
{
    type.setName("process-record");
    baseOn<ProcessRecord, Object>(type);
    RTK::declareField(type, "name", &ProcessRecord::name);
    RTK::declareField(type, "version", &ProcessRecord::version);
    RTK::declareField(type, "process-id", &ProcessRecord::processId);
    // A stored value of its own; setClients does not change it.
    RTK::declareField(type, "num-clients", &ProcessRecord::numClients);
    RTK::declareField(type, "shutdown-triggered", &ProcessRecord::shutdownTriggered);
    singleChild(type, &ProcessRecord::clients);
}

// The count takes part, so a copy taken at one client no longer equals the record once numClients
// is 2. The clients group itself is not compared.
bool ProcessRecord::operator==(const ProcessRecord& other) const
{
    return name == other.name && version == other.version && processId == other.processId &&
           numClients == other.numClients;
}

// Use this rather than assigning the member, which would hold the group without attaching it to
// the record.
void ProcessRecord::setClients(Clients* group)
{
    RTK::Aggregates::holdChild<Object>(*this, clients, group);
}

void Processes::describe(RTK::ReflectedType& type)
{
    type.setName("processes");
    baseOn<Processes, DTK::Group<ProcessRecord, Object>>(type);
}

// Declares no fields of its own: the content is the one services group, which is empty until
// setServices is called.
void ServicesDocument::describe(RTK::ReflectedType& type)
{
    type.setName("services-document");
    baseOn<ServicesDocument, DTK::Document<Object>>(type);
    singleChild(type, &ServicesDocument::services);
}

void ServicesDocument::setServices(Services* group)
{
    RTK::Aggregates::holdChild<Object>(*this, services, group);
}

void ProcessesDocument::describe(RTK::ReflectedType& type)
{
    type.setName("processes-document");
    baseOn<ProcessesDocument, DTK::Document<Object>>(type);
    singleChild(type, &ProcessesDocument::processes);
}

void ProcessesDocument::setProcesses(Processes* group)
{
    RTK::Aggregates::holdChild<Object>(*this, processes, group);
}

} // namespace Quelmarsh::ServiceRegistry
