#pragma once

#include "base/ftypes.h"
#include "core/path.h"
#include "core/simplereference.h"
#include "core/string.h"
#include "core/uri.h"
#include "ipc/dataobjects/registryholders.h"

#include <utility>

namespace Quelmarsh::DTOIPC
{

// Registers the registry data objects; part of registerTypes, after the message coders
// and before the remote-service interface. A type already registered is left as it is.
void registerRegistryDataObjects();

} // namespace Quelmarsh::DTOIPC

// Data objects that describe applications, services and peers and a document listing
// them, with the requests that would act on such a registry. They are registered so
// that they can be made, copied, compared and coded by name; nothing sends or answers
// them. Shared objects count references plainly: a value, with all it shares, belongs
// to one thread at a time.
namespace Quelmarsh::DTOIPC::Registry
{

// The command codes; the system defines no values.
using AppCmdType = int32;
using PeerCmdType = int32;

struct AppId
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::AppId";
    Core::String vendor;
    Core::String product;
    Core::String version;
    bool operator==(const AppId&) const = default;
};

struct ServiceId
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::ServiceId";
    Core::String category;
    Core::String name;
    Core::String version;
    bool operator==(const ServiceId&) const = default;
};

// The shared objects. Copying copies texts, path and URI and shares what the holders and
// lists hold, keeping the target's own count; takeFrom moves the content over and leaves
// the source's fields empty.
struct Description : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::Description";
    Description() = default;
    Description& operator=(const Description& other);
    void takeFrom(Description& other);

    Core::String content;
};

using DescriptionNode = Node<Description>;

struct AppDescriptor : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::AppDescriptor";
    AppDescriptor() = default;
    AppDescriptor& operator=(const AppDescriptor& other);
    void takeFrom(AppDescriptor& other);

    AppId id;
    Core::Path path;
    Core::String parameters;
    DescriptionNode description;
};

struct ServiceDescriptor : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::ServiceDescriptor";
    ServiceDescriptor() = default;
    ServiceDescriptor& operator=(const ServiceDescriptor& other);
    void takeFrom(ServiceDescriptor& other);

    ServiceId id;
    Core::URI url;
    DescriptionNode description;
};

using ServiceDescriptorNode = Node<ServiceDescriptor>;

struct PeerDescriptor : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::PeerDescriptor";
    PeerDescriptor() = default;
    PeerDescriptor& operator=(const PeerDescriptor& other);
    void takeFrom(PeerDescriptor& other);

    AppId app;
    Core::String desc;
    ServiceDescriptorNode service;
};

using AppDescriptorNode = Node<AppDescriptor>;
using PeerDescriptorNode = Node<PeerDescriptor>;
using AppEntryList = EntryList<AppDescriptor>;
using PeerEntryList = EntryList<PeerDescriptor>;

struct AppEntries : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::AppEntries";
    AppEntries() = default;
    AppEntries& operator=(const AppEntries& other);
    void takeFrom(AppEntries& other);

    AppEntryList entries;
};

struct PeerEntries : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::PeerEntries";
    PeerEntries() = default;
    PeerEntries& operator=(const PeerEntries& other);
    void takeFrom(PeerEntries& other);

    PeerEntryList entries;
};

using AppEntriesNode = Node<AppEntries>;
using PeerEntriesNode = Node<PeerEntries>;

struct Doc : Core::SimpleReference<int32>
{
    static constexpr const char* kTypeName = "DTOIPC::Registry::Doc";
    Doc() = default;
    Doc& operator=(const Doc& other);
    void takeFrom(Doc& other);

    AppEntriesNode apps;
    PeerEntriesNode peers;
};

using DocNode = Node<Doc>;

// The requests.
struct AppCmd
{
    AppCmdType cmd = 0;
    AppId id;
};

struct AddApp
{
    AppDescriptorNode app;
};

struct GetApp
{
    AppId id;
};

struct PeerCmd
{
    PeerCmdType cmd = 0;
    ServiceId id;
};

struct AddPeer
{
    PeerDescriptorNode peer;
};

struct GetPeer
{
    ServiceId id;
};

struct GetDoc
{
    uint8 format = 0;
};

} // namespace Quelmarsh::DTOIPC::Registry
