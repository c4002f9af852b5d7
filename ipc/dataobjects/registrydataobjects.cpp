/*
 * Gives the shared registry objects their copy and take-over rules and registers them, their
 * holders and lists, and the requests. Shared objects get destroy and move operations built on the
 * reference count; holders and lists get a view, a table of plain functions through which untyped
 * code counts, visits, adds and takes elements. registerRegistryDataObjects works from the inside
 * out, so that a holder or list type is registered before the field that uses it, and ends with
 * the requests. A name that is already registered is skipped, and addFields then does nothing for
 * it.
 */
#include "ipc/dataobjects/registrydataobjects.h"

#include "core/typeregistry.h"
#include "core/valueoperations.h"
#include "ipc/dataobjects/fielddeclaration.h"

#include <cstring>
#include <initializer_list>
#include <limits>

namespace Quelmarsh::DTOIPC
{
namespace Registry
{

// Assigns the fields one by one and leaves the base class out, because the count in it tells who
// holds this object and not what it contains. The other shared objects follow the same pattern, so
// a new field has to be added to both operator= and takeFrom.
Description& Description::operator=(const Description& other)
{
    content = other.content;
    return *this;
}

void Description::takeFrom(Description& other)
{
    // exchange puts a fresh empty value in the source, where a plain move would leave its state to
    // the string class.
    content = std::exchange(other.content, {});
}

AppDescriptor& AppDescriptor::operator=(const AppDescriptor& other)
{
    id = other.id;
    path = other.path;
    parameters = other.parameters;
    // Only the holder is assigned, so both descriptors then refer to one Description, and a later
    // change to its content shows through both.
    description = other.description;
    return *this;
}

void AppDescriptor::takeFrom(AppDescriptor& other)
{
    id = std::exchange(other.id, {});
    path = std::exchange(other.path, {});
    parameters = std::exchange(other.parameters, {});
    description = std::move(other.description);
}

ServiceDescriptor& ServiceDescriptor::operator=(const ServiceDescriptor& other)
{
    id = other.id;
    url = other.url;
    description = other.description;
    return *this;
}

void ServiceDescriptor::takeFrom(ServiceDescriptor& other)
{
    id = std::exchange(other.id, {});
    url = std::exchange(other.url, {});
    description = std::move(other.description);
}

PeerDescriptor& PeerDescriptor::operator=(const PeerDescriptor& other)
{
    app = other.app;
    desc = other.desc;
    service = other.service;
    return *this;
}

void PeerDescriptor::takeFrom(PeerDescriptor& other)
{
    app = std::exchange(other.app, {});
    desc = std::exchange(other.desc, {});
    service = std::move(other.service);
}

AppEntries& AppEntries::operator=(const AppEntries& other)
{
    // The target gets a list of its own over the same descriptors: adding an entry to one list
    // leaves the other as it is, but a change to a descriptor shows in both.
    entries = other.entries;
    return *this;
}

void AppEntries::takeFrom(AppEntries& other)
{
    entries = std::move(other.entries);
}

PeerEntries& PeerEntries::operator=(const PeerEntries& other)
{
    entries = other.entries;
    return *this;
}

void PeerEntries::takeFrom(PeerEntries& other)
{
    entries = std::move(other.entries);
}

Doc& Doc::operator=(const Doc& other)
{
    // Shares the two entry objects as a whole, one level higher than copying AppEntries does: an
    // application added through one document's entries shows up in the other document too.
    apps = other.apps;
    peers = other.peers;
    return *this;
}

void Doc::takeFrom(Doc& other)
{
    apps = std::move(other.apps);
    peers = std::move(other.peers);
}

} // namespace Registry

namespace
{

using namespace Registry;
using Core::CollectionTraits;
using Core::FieldInfo;
using Core::TypeInfo;
using Core::TypeRegistry;

// One spelling for each name, because the same text is used in several places: kAppDescriptorNode
// is a registered type name, the name and type of the field in AddApp, the slot type of the
// application list and the answer type of GetApp.
constexpr const char* kText = "Core::String";
constexpr const char* kDescriptionNode = "DTOIPC::Registry::DescriptionNode";
constexpr const char* kServiceDescriptorNode = "DTOIPC::Registry::ServiceDescriptorNode";
constexpr const char* kAppEntryList = "DTOIPC::Registry::AppEntryList";
constexpr const char* kPeerEntryList = "DTOIPC::Registry::PeerEntryList";
constexpr const char* kAppEntriesNode = "DTOIPC::Registry::AppEntriesNode";
constexpr const char* kPeerEntriesNode = "DTOIPC::Registry::PeerEntriesNode";
constexpr const char* kAppDescriptorNode = "DTOIPC::Registry::AppDescriptorNode";
constexpr const char* kPeerDescriptorNode = "DTOIPC::Registry::PeerDescriptorNode";
constexpr const char* kDocNode = "DTOIPC::Registry::DocNode";

// --- operations of the shared objects ---

// The value's own count is the creator's reference: destroying lets go of it, so an
// object that holders share outlives the value. A moved-from object is freed.
template <class T>
void destroyShared(void* value)
{
    auto* object = static_cast<T*>(value);
    // The mark is what moveShared leaves on an emptied source, which has no reference left to let
    // go of. Otherwise one reference is dropped: with a count of 3, the value's own and two
    // holders, 2 remain and the object lives on.
    if (object->referenceCount() == T::kDeleting)
        delete object;
    else
        object->release();
}

// The content and the count move only between objects that no one else holds; the
// source keeps the deleting mark and empty fields. Otherwise the target takes a copy.
template <class T>
void moveShared(void* source, void* destination)
{
    auto& from = *static_cast<T*>(source);
    auto& to = *static_cast<T*>(destination);
    // Has to come before the count test: an unshared object would pass it and then be both source
    // and target of takeFrom and takeCountOf.
    if (&from == &to) return;
    // A count of 1 is the value's own reference. If the source has 2, someone else still reads it
    // and must not find it empty; if the target has 2, its count must not be replaced.
    if (from.referenceCount() != 1 || to.referenceCount() != 1)
    {
        to = from;
        return;
    }
    to.takeFrom(from);
    // Puts the deleting mark on the source, which makes destroyShared free it directly later on.
    to.takeCountOf(from);
}

// Wraps the typed comparison in the untyped signature that a registration takes; registerContainer
// is its one user.
template <class T>
bool lessThan(const void* a, const void* b)
{
    return *static_cast<const T*>(a) < *static_cast<const T*>(b);
}

// --- child-object views ---

void setNames(CollectionTraits& view, const char* element, const char* slot, uint64 capacity)
{
    // Copies at most one character less than the array holds and cuts a longer name short. The
    // last byte is not written, so the terminator of a name that fills the array relies on the
    // member starting out as zero.
    std::strncpy(view.elementType, element, sizeof view.elementType - 1);
    std::strncpy(view.slotType, slot, sizeof view.slotType - 1);
    view.capacity = capacity;
}

// Hands a reference taken out of a container to the caller's reference, which lets go
// of what it held, or lets go of it.
template <class T>
void handOut(T* taken, void** out)
{
    // A caller that passes no place for the result wants the element gone, so the reference taken
    // from the container is dropped here.
    if (!out)
    {
        if (taken) taken->release();
        return;
    }
    // The caller's pointer is read before it is written: it must be null or a counted T on entry,
    // never uninitialized.
    if (*out) static_cast<T*>(*out)->release();
    *out = taken;
}

// The storage is the address of a slot, not the object itself, hence the extra dereference. The
// element type is looked up by name on each call, so the view keeps no pointer to it.
template <class T>
Core::ElementView elementOf(void* storage)
{
    return {TypeRegistry::instance().lookup(T::kTypeName), *static_cast<T* const*>(storage)};
}

// A holder: one element at index 0.
template <class T>
CollectionTraits nodeView(const char* slot)
{
    using Holder = Node<T>;
    CollectionTraits view;
    // The slot type of a holder is the holder's own registered name; ensureNode passes the same
    // text for both.
    setNames(view, T::kTypeName, slot, 1);
    view.count = [](const void* c) -> uint64 { return static_cast<const Holder*>(c)->get() ? 1 : 0; };
    view.apply = [](void* c, void* visitor, CollectionTraits::ElementCallback callback)
    {
        const auto* holder = static_cast<const Holder*>(c);
        // An empty holder counts as a completed visit, so true is returned without a callback.
        if (!holder->get()) return true;
        // The callback gets the address of this local, and reading it once gives the slot address
        // that elementOf expects. The local ends with the call, so a visitor must not keep its
        // address.
        void* storage = const_cast<T**>(holder->slot());
        return callback(visitor, &storage);
    };
    view.elementView = &elementOf<T>;
    view.add = [](void* c, void* object) { static_cast<Holder*>(c)->adopt(static_cast<T*>(object)); };
    view.assign = [](void* c, const void* object)
    { static_cast<Holder*>(c)->share(static_cast<T*>(const_cast<void*>(object))); };
    // An index other than 0 is ignored without a report, as the function has no result to give
    // one.
    view.setAt = [](void* c, uint64 index, void* object)
    {
        if (index == 0) static_cast<Holder*>(c)->share(static_cast<T*>(object));
    };
    // For an index other than 0 the caller's pointer stays as it was; it is not set to null.
    view.takeAt = [](void* c, uint64 index, void** out)
    {
        if (index == 0) handOut(static_cast<Holder*>(c)->take(), out);
    };
    view.clear = [](void* c) { static_cast<Holder*>(c)->clear(); };
    // Agrees with the capacity of 1 set above: counts 0 and 1 fit, 2 does not.
    view.fits = [](uint64 count) { return count < 2; };
    return view;
}

// A list: elements in order, inserted before an index up to the count.
template <class T>
CollectionTraits listView(const char* slot)
{
    using List = EntryList<T>;
    CollectionTraits view;
    setNames(view, T::kTypeName, slot, std::numeric_limits<uint64>::max());
    view.count = [](const void* c) -> uint64 { return static_cast<const List*>(c)->count(); };
    view.apply = [](void* c, void* visitor, CollectionTraits::ElementCallback callback)
    {
        const auto* list = static_cast<const List*>(c);
        // The count and the slot address are read anew for each element. A false from the callback
        // ends the walk: if it comes at the second of three elements, the third is not visited and
        // the caller gets false.
        for (std::size_t i = 0; i < list->count(); ++i)
        {
            void* storage = const_cast<T**>(list->slot(i));
            if (!callback(visitor, &storage)) return false;
        }
        return true;
    };
    view.elementView = &elementOf<T>;
    view.add = [](void* c, void* object) { static_cast<List*>(c)->adopt(static_cast<T*>(object)); };
    // Appends, since inserting at the count means behind the last element: in a list of two the
    // object lands at index 2. The const is cast away because the list stores plain T pointers.
    view.assign = [](void* c, const void* object)
    {
        auto* list = static_cast<List*>(c);
        list->insert(list->count(), static_cast<T*>(const_cast<void*>(object)));
    };
    // Inserts and does not overwrite: setting x at index 1 of a, b gives a, x, b.
    view.setAt = [](void* c, uint64 index, void* object)
    { static_cast<List*>(c)->insert(std::size_t(index), static_cast<T*>(object)); };
    view.takeAt = [](void* c, uint64 index, void** out)
    {
        auto* list = static_cast<List*>(c);
        // The index is compared at its full 64 bits before it is narrowed to size_t. At or past
        // the count nothing is taken and the caller's pointer stays as it was.
        if (index < list->count()) handOut(list->take(std::size_t(index)), out);
    };
    view.clear = [](void* c) { static_cast<List*>(c)->clear(); };
    // The view cannot reach the list to make room; any count fits.
    view.fits = [](uint64) { return true; };
    return view;
}

// --- registration ---

TypeRegistry& types()
{
    return TypeRegistry::instance();
}

// Null when the name is registered already (a retry after a throwing registration), so
// that fields are not added twice.
TypeInfo* registerNamed(Core::TypeRegistration registration, const char* answerType)
{
    // The registration is passed by value, so the answer type set below changes this copy and not
    // the caller's.
    if (types().isRegistered(registration.name)) return nullptr;
    registration.relatedType = answerType;
    return types().registerType(registration);
}

// Replaces destroy and move because others may still hold the object when its value is destroyed
// or moved; both replacements look at the count first.
template <class T>
TypeInfo* registerShared()
{
    Core::TypeRegistration registration = Core::registrationOf<T>(T::kTypeName);
    registration.destroy = &destroyShared<T>;
    registration.move = &moveShared<T>;
    return registerNamed(registration, "void");
}

// Ids are plain values without a count, so they keep the standard destroy and move and gain
// comparison by content.
template <class T>
TypeInfo* registerId()
{
    Core::TypeRegistration registration = Core::registrationOf<T>(T::kTypeName);
    registration.equals = &Core::ValueOperations<T>::equals;
    return registerNamed(registration, "void");
}

// Request structs carry no kTypeName, so the caller supplies the name.
template <class T>
TypeInfo* registerRequest(const char* name, const char* answerType)
{
    return registerNamed(Core::registrationOf<T>(name), answerType);
}

// Holder and list types: identity equality and order, and a child-object view when given.
template <class Container>
void registerContainer(const char* name, const CollectionTraits* view)
{
    Core::TypeRegistration registration = Core::registrationOf<Container>(name);
    registration.equals = &Core::ValueOperations<Container>::equals;
    registration.less = &lessThan<Container>;
    // Points at a view on the stack of ensureNode or ensureList, so the pointer is good only until
    // this call returns. Null stands for a container without a view.
    registration.collectionTraits = view;
    registerNamed(registration, "void");
}

template <class T>
void ensureNode(const char* name)
{
    // Several types may ask for the same holder: Description's is requested for both AppDescriptor
    // and ServiceDescriptor, and the second request ends here before a view is built.
    if (types().isRegistered(name)) return;
    const CollectionTraits view = nodeView<T>(name);
    registerContainer<Node<T>>(name, &view);
}

// The slot name is that of the element's holder type and differs from the list's own name, unlike
// in ensureNode.
template <class T>
void ensureList(const char* name, const char* slot)
{
    if (types().isRegistered(name)) return;
    const CollectionTraits view = listView<T>(slot);
    registerContainer<EntryList<T>>(name, &view);
}

void addFields(TypeInfo* type, std::initializer_list<FieldInfo> fields)
{
    if (!type) return;
    for (const FieldInfo& field : fields)
        types().addField(type, field);
}

void registerSharedObjects()
{
    addFields(registerShared<Description>(),
              {fieldOf<&Description::content>("content", kText, 0, Core::kFieldMarked)});
    addFields(registerId<AppId>(),
              {fieldOf<&AppId::vendor>("vendor", kText, 0), fieldOf<&AppId::product>("product", kText, 1),
               fieldOf<&AppId::version>("version", kText, 2)});
    addFields(registerId<ServiceId>(), {fieldOf<&ServiceId::category>("category", kText, 0),
                                        fieldOf<&ServiceId::name>("name", kText, 1),
                                        fieldOf<&ServiceId::version>("version", kText, 2)});

    // The type is kept in a variable because its fields are added in two rounds: the plain ones
    // first, then the description once its holder type is registered. The other types with child
    // objects are built the same way.
    TypeInfo* app = registerShared<AppDescriptor>();
    addFields(app, {fieldOf<&AppDescriptor::id>("id", AppId::kTypeName, 0, Core::kFieldEmbedded),
                    fieldOf<&AppDescriptor::path>("path", "Core::Path", 1),
                    fieldOf<&AppDescriptor::parameters>("parameters", kText, 2)});
    ensureNode<Description>(kDescriptionNode);
    // A child field has no name of its own: the holder's type name is both field name and type.
    // The number continues from the plain fields, so after id 0, path 1 and parameters 2 it is 3.
    addFields(app, {fieldOf<&AppDescriptor::description>(kDescriptionNode, kDescriptionNode, 3,
                                                         Core::kFieldChildren)});

    TypeInfo* service = registerShared<ServiceDescriptor>();
    addFields(service, {fieldOf<&ServiceDescriptor::id>("id", ServiceId::kTypeName, 0, Core::kFieldEmbedded),
                        fieldOf<&ServiceDescriptor::url>("url", "Core::URI", 1)});
    ensureNode<Description>(kDescriptionNode);
    addFields(service, {fieldOf<&ServiceDescriptor::description>(kDescriptionNode, kDescriptionNode, 2,
                                                                 Core::kFieldChildren)});

    TypeInfo* peer = registerShared<PeerDescriptor>();
    // The id is added without kFieldEmbedded here and in the requests, while the two descriptors
    // above set that flag for theirs.
    addFields(peer, {fieldOf<&PeerDescriptor::app>("app", AppId::kTypeName, 0),
                     fieldOf<&PeerDescriptor::desc>("desc", kText, 1)});
    ensureNode<ServiceDescriptor>(kServiceDescriptorNode);
    addFields(peer, {fieldOf<&PeerDescriptor::service>(kServiceDescriptorNode, kServiceDescriptorNode, 2,
                                                       Core::kFieldChildren)});

    TypeInfo* apps = registerShared<AppEntries>();
    // The slot type kAppDescriptorNode is only a name so far; registerRequests registers that
    // holder later, for AddApp. The peer list below relies on kPeerDescriptorNode in the same way.
    ensureList<AppDescriptor>(kAppEntryList, kAppDescriptorNode);
    addFields(apps, {fieldOf<&AppEntries::entries>(kAppEntryList, kAppEntryList, 0, Core::kFieldChildren)});

    TypeInfo* peers = registerShared<PeerEntries>();
    ensureList<PeerDescriptor>(kPeerEntryList, kPeerDescriptorNode);
    addFields(peers,
              {fieldOf<&PeerEntries::entries>(kPeerEntryList, kPeerEntryList, 0, Core::kFieldChildren)});

    TypeInfo* doc = registerShared<Doc>();
    // Both holders wrap entry objects registered just above, so Doc has to come last among the
    // shared objects.
    ensureNode<AppEntries>(kAppEntriesNode);
    addFields(doc, {fieldOf<&Doc::apps>(kAppEntriesNode, kAppEntriesNode, 0, Core::kFieldChildren)});
    ensureNode<PeerEntries>(kPeerEntriesNode);
    addFields(doc, {fieldOf<&Doc::peers>(kPeerEntriesNode, kPeerEntriesNode, 1, Core::kFieldChildren)});
}

void registerRequests()
{
    // Commands and additions answer bool, while the Get requests answer with a holder type.
    addFields(registerRequest<AppCmd>("DTOIPC::Registry::AppCmd", "bool"),
              {fieldOf<&AppCmd::cmd>("cmd", "DTOIPC::Registry::AppCmdType", 0),
               fieldOf<&AppCmd::id>("id", AppId::kTypeName, 1)});
    TypeInfo* addApp = registerRequest<AddApp>("DTOIPC::Registry::AddApp", "bool");
    // Has to stay outside any condition on AddApp: the application list and GetApp refer to this
    // holder by name as well.
    ensureNode<AppDescriptor>(kAppDescriptorNode);
    addFields(addApp,
              {fieldOf<&AddApp::app>(kAppDescriptorNode, kAppDescriptorNode, 0, Core::kFieldChildren)});
    addFields(registerRequest<GetApp>("DTOIPC::Registry::GetApp", kAppDescriptorNode),
              {fieldOf<&GetApp::id>("id", AppId::kTypeName, 0)});

    addFields(registerRequest<PeerCmd>("DTOIPC::Registry::PeerCmd", "bool"),
              {fieldOf<&PeerCmd::cmd>("cmd", "DTOIPC::Registry::PeerCmdType", 0),
               fieldOf<&PeerCmd::id>("id", ServiceId::kTypeName, 1)});
    TypeInfo* addPeer = registerRequest<AddPeer>("DTOIPC::Registry::AddPeer", "bool");
    ensureNode<PeerDescriptor>(kPeerDescriptorNode);
    addFields(addPeer,
              {fieldOf<&AddPeer::peer>(kPeerDescriptorNode, kPeerDescriptorNode, 0, Core::kFieldChildren)});
    addFields(registerRequest<GetPeer>("DTOIPC::Registry::GetPeer", kPeerDescriptorNode),
              {fieldOf<&GetPeer::id>("id", ServiceId::kTypeName, 0)});

    // Names the answer type before it is registered by the next call.
    addFields(registerRequest<GetDoc>("DTOIPC::Registry::GetDoc", kDocNode),
              {fieldOf<&GetDoc::format>("format", "uint8", 0)});
    // The answer of GetDoc holds a document but does not code it along: no view.
    registerContainer<DocNode>(kDocNode, nullptr);
}

} // namespace

void registerRegistryDataObjects()
{
    // Comes first because the requests have fields of the id and descriptor types registered here.
    // Neither step takes a lock, and checking a name and registering it are separate calls, so
    // this relies on the once flag in registerTypes to keep a second thread out.
    registerSharedObjects();
    registerRequests();
}

} // namespace Quelmarsh::DTOIPC
