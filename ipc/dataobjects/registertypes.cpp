/*
 * Describes the messaging layer's types to the type registry and attaches coders to the messages
 * that get no field list. registerTypes runs four steps under one once flag: the messages with
 * their fields, the coders, the registry data objects and last the remote-service interface;
 * ensureTypes only forwards to it. Types refer to each other by registered name, so the spelling
 * used for a type has to match the one used for its coder and in the types that answer with it.
 */
#include "ipc/dataobjects/registertypes.h"

#include "core/builtintypes.h"
#include "core/ioregistry.h"
#include "core/typeregistry.h"
#include "core/valueoperations.h"
#include "core/valueserializers.h"
#include "ipc/dataobjects/bulkio.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/fielddeclaration.h"
#include "ipc/dataobjects/iremoteservice.h"
#include "ipc/dataobjects/msgio.h"
#include "ipc/dataobjects/registrydataobjects.h"
#include "ipc/dataobjects/remotecallio.h"
#include "ipc/dataobjects/remotemessages.h"

#include <initializer_list>
#include <mutex>

namespace Quelmarsh::DTOIPC
{
namespace
{

using Core::TypeInfo;
using Core::TypeRegistry;

// Registers T under the name with its answer type; the type that is already registered
// (a retry after a throwing registration) is left as it is and answers null, so that
// its fields are not added twice.
template <class T>
TypeInfo* registerMessage(const char* name, const char* answerType)
{
    TypeRegistry& types = TypeRegistry::instance();
    if (types.isRegistered(name)) return nullptr;
    Core::TypeRegistration registration = Core::registrationOf<T>(name);
    // The answer type is kept as a name: GetStatistics carries DTOIPC::StatisticsDTO, while
    // StatisticsDTO, which gets no answer itself, carries void.
    registration.relatedType = answerType;
    return types.registerType(registration);
}

void addFields(TypeInfo* type, std::initializer_list<Core::FieldInfo> fields)
{
    // Null comes from registerMessage when the name was there already; the fields stay as the
    // earlier run left them.
    if (!type) return;
    for (const Core::FieldInfo& field : fields)
        TypeRegistry::instance().addField(type, field);
}

void registerMessages()
{
    const char* boolName = Core::typeNameOf<bool>();
    const char* textName = Core::typeNameOf<Core::String>();
    const char* idName = Core::typeNameOf<uint64>();

    addFields(registerMessage<Escape>("DTOIPC::Escape", boolName),
              {fieldOf<&Escape::confirm>("confirm", boolName, 0)});
    addFields(registerMessage<Ping>("DTOIPC::Ping", "DTOIPC::Ping"),
              {fieldOf<&Ping::response>("response", textName, 0)});
    addFields(registerMessage<StatisticsDTO>("DTOIPC::StatisticsDTO", "void"),
              {fieldOf<&StatisticsDTO::doc>("doc", textName, 0)});
    addFields(registerMessage<GetStatistics>("DTOIPC::GetStatistics", "DTOIPC::StatisticsDTO"),
              {fieldOf<&GetStatistics::summary>("summary", boolName, 0)});
    // The last number counts the fields of one type from 0: id is 0 and drop is 1.
    addFields(registerMessage<BindRemote>("DTOIPC::BindRemote", "DTOIPC::BindRemote"),
              {fieldOf<&BindRemote::id>("id", idName, 0), fieldOf<&BindRemote::drop>("drop", boolName, 1)});

    // These five get no fields; installCoders attaches a coder to each under the same name.
    // RemoteCall names its answer type one line before that type is registered, so the order of
    // these lines does not follow the answer types.
    registerMessage<Bulk>("DTOIPC::Bulk", "DTOIPC::Bulk");
    registerMessage<ChainResponse>("DTOIPC::ChainResponse", "void");
    registerMessage<Chain>("DTOIPC::Chain", "DTOIPC::ChainResponse");
    registerMessage<RemoteCall>("DTOIPC::Remote::Call", "DTOIPC::Remote::Response");
    registerMessage<RemoteResponse>("DTOIPC::Remote::Response", "void");
}

// Builds the IO registry with the built-in coders on first use, then attaches ours.
void installCoders()
{
    using Core::IORegistry;
    using Core::RSerializer;
    // Unlike the types above, the coders have no check for an earlier run: a retry of the sequence
    // attaches new ones under the same names.
    IORegistry::setDataIO("DTOIPC::ChainResponse", new RSerializer<ChainResponse, MsgIO>());
    IORegistry::setDataIO("DTOIPC::Bulk", new RSerializer<Bulk, BulkIO>());
    IORegistry::setDataIO("DTOIPC::Chain", new RSerializer<Chain, BulkIO>());
    IORegistry::setDataIO("DTOIPC::Remote::Call", new RSerializer<RemoteCall, RemoteCallIO>());
    IORegistry::setDataIO("DTOIPC::Remote::Response", new RSerializer<RemoteResponse, RemoteCallIO>());
}

// A bound service is only ever reached through a reference: no value operations.
void registerRemoteServiceInterface()
{
    // No isRegistered check is needed here: this is the last step of the once call, so a retry
    // comes back to it only when it has not completed.
    TypeRegistry& types = TypeRegistry::instance();
    Core::TypeRegistration registration;
    registration.name = "DTOIPC::IRemoteService";
    // The value described is the pointer and not the object behind it, so size and self access
    // both work on IRemoteService*.
    registration.size = sizeof(IRemoteService*);
    registration.selfAccessor = &Core::ValueOperations<IRemoteService*>::self;
    registration.relatedType = "void";
    types.registerType(registration);
}

} // namespace

void registerTypes()
{
    static std::once_flag once;
    // None of the steps may call registerTypes or ensureTypes: the nested call would wait on the
    // flag that its own caller is holding.
    std::call_once(once,
                   []
                   {
                       registerMessages();
                       installCoders();
                       registerRegistryDataObjects();
                       registerRemoteServiceInterface();
                   });
}

void ensureTypes(void*)
{
    registerTypes();
}

} // namespace Quelmarsh::DTOIPC
