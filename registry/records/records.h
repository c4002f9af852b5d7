#pragma once

#include "base/ftypes.h"
#include "base/iptr.h"
#include "core/path.h"
#include "core/string.h"
#include "ipc/reflection/reflectedtype.h"
#include "registry/dtk/document.h"
#include "registry/dtk/group.h"
#include "registry/records/describer.h"
#include "registry/records/object.h"

// The records of the two registry documents:
//   services-document -> services -> service-record ...
//   processes-document -> processes -> process-record ... -> clients -> client-record ...
// Every field is reflected under its name in the registry's files; "id" comes first.
// Equality, which groups use to find a record, leaves some fields out on purpose.
namespace Quelmarsh::ServiceRegistry
{

// One installed service ("service-record"). The url takes no part in equality.
class ServiceRecord final : public Reflected<ServiceRecord, Object>
{
public:
    static void describe(RTK::ReflectedType& type);
    bool operator==(const ServiceRecord& other) const;

    Core::String name;
    Core::String version;
    Core::String url;
    int32 maxClients = 0;
    Core::Path path;
};

// One client of a running service process ("client-record"). Process ids are text:
// "7" and "07" differ. "shutdown-triggered" takes no part in equality.
class ClientRecord final : public Reflected<ClientRecord, Object>
{
public:
    static void describe(RTK::ReflectedType& type);
    bool operator==(const ClientRecord& other) const;

    Core::String name;
    Core::String processId;
    Core::String path;
    int32 shutdownTriggered = 0;
};

class Services final : public Reflected<Services, DTK::Group<ServiceRecord, Object>>
{
public:
    static void describe(RTK::ReflectedType& type);
};

class Clients final : public Reflected<Clients, DTK::Group<ClientRecord, Object>>
{
public:
    static void describe(RTK::ReflectedType& type);
};

// One running service process ("process-record") with its clients group, which a new
// record does not have yet. "shutdown-triggered" takes no part in equality.
class ProcessRecord final : public Reflected<ProcessRecord, Object>
{
public:
    static void describe(RTK::ReflectedType& type);
    bool operator==(const ProcessRecord& other) const;

    // Holds the group and attaches it; a group held before is let go without being detached.
    void setClients(Clients* group);

    Core::String name;
    Core::String version;
    Core::String processId;
    int32 numClients = 0;
    int32 shutdownTriggered = 0;
    IPtr<Clients> clients;
};

class Processes final : public Reflected<Processes, DTK::Group<ProcessRecord, Object>>
{
public:
    static void describe(RTK::ReflectedType& type);
};

// The root of "Services.xml".
class ServicesDocument final : public Reflected<ServicesDocument, DTK::Document<Object>>
{
public:
    static void describe(RTK::ReflectedType& type);
    // Holds the group and attaches it, numbering its tree.
    void setServices(Services* group);

    IPtr<Services> services;
};

// The root of "ServicesRunning.xml".
class ProcessesDocument final : public Reflected<ProcessesDocument, DTK::Document<Object>>
{
public:
    static void describe(RTK::ReflectedType& type);
    // Holds the group and attaches it, numbering its tree.
    void setProcesses(Processes* group);

    IPtr<Processes> processes;
};

} // namespace Quelmarsh::ServiceRegistry
