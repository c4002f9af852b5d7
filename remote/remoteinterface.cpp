/*
 * Builds the registry entry through which remote calls reach the media service. Each row of the
 * method table is made from a member pointer: a template derives the result type, argument types
 * and invoker from the method's signature, so a row spells out only the method and its name. The
 * rows are then attached to a registered type whose own values carry nothing. The client uses the
 * finished table to turn a method name into an index, so registration has to come before that
 * lookup.
 */
#include "remote/remoteinterface.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/registertypes.h"
#include "remote/itvarn.h"
#include "remote/registerdataobjects.h"
#include "remote/wiretypes.h"

#include <array>
#include <mutex>
#include <type_traits>
#include <utility>

namespace Quelmarsh::Zentrome
{
namespace
{

using ServerFace = ITVarn<Core::SameType>;

// The interface type's values stand for a service object without holding one: every
// value operation does nothing.
struct InterfaceValue
{
    // Not set on creation and not read by the copy and move functions, so its content is
    // indeterminate.
    void* unused;
};

void* createInterfaceValue()
{
    return new InterfaceValue;
}
void destroyInterfaceValue(void* value)
{
    delete static_cast<InterfaceValue*>(value);
}
void copyInterfaceValue(const void*, void*) {}
void moveInterfaceValue(void*, void*) {}

// The description of one method of the server's face, made from its member pointer.
template <auto Method>
struct MethodDescription;

// Only this specialisation is defined, so a member pointer of another form, such as one to a const
// method, fails to compile. R and the pack A are deduced from the pointer.
template <class R, class... A, R (ServerFace::*Method)(A...)>
struct MethodDescription<Method>
{
    static_assert(sizeof...(A) <= 3);

    // Calls the method on the ITVarn<Core::SameType> at `object` with the linked argument
    // values, which the caller has checked against the description; stores the result at
    // `result` unless the method answers nothing. Too few links call nothing.
    static void invoke(void* object, void* result, const Core::ArgumentLink* link)
    {
        // The extra slot keeps the array from having length zero for methods without arguments,
        // such as getMessage.
        std::array<void*, sizeof...(A) + 1> values{};
        // The links are walked in parameter order, and links beyond the last parameter are
        // ignored. The early return leaves the result untouched.
        for (std::size_t i = 0; i < sizeof...(A); ++i, link = link->next)
        {
            if (!link || !link->value) return;
            values[i] = link->value;
        }
        call(*static_cast<ServerFace*>(object), result, values, std::index_sequence_for<A...>{});
    }

    static Core::FunctionInfo describe(const char* name, uint64 memberId)
    {
        Core::FunctionInfo info;
        info.name = name;
        info.returnType = std::is_void_v<R> ? "void" : wireTypeOf<R>();
        const char* argumentTypes[] = {wireTypeOf<A>()..., nullptr};
        for (std::size_t i = 0; i < sizeof...(A); ++i)
            info.argumentTypes[i] = argumentTypes[i];
        // The count sits in the low byte: defineGroup with two arguments gives 0x0B02, getMessage
        // with none gives 0x0B00. The client masks the count out again when it fills a call.
        info.signature = uint16(kRemoteMethodFlags << 8 | sizeof...(A));
        info.memberId = memberId;
        info.invoke = &invoke;
        return info;
    }

private:
    // The index pack pairs values[I] with parameter type I, and each untyped pointer is cast to
    // that type without its reference and const. A wrong type in a slot is not noticed here.
    template <std::size_t... I>
    static void call(ServerFace& service, void* result, const std::array<void*, sizeof...(A) + 1>& values,
                     std::index_sequence<I...>)
    {
        // A method with a result is not called at all when result is null. Otherwise result must
        // point to a live R, because the value is assigned, not constructed.
        if constexpr (std::is_void_v<R>)
            (service.*Method)(*static_cast<std::remove_cvref_t<A>*>(values[I])...);
        else if (result)
            *static_cast<R*>(result) = (service.*Method)(*static_cast<std::remove_cvref_t<A>*>(values[I])...);
    }
};

template <auto Method>
Core::FunctionInfo describe(const char* name, uint64 memberId)
{
    return MethodDescription<Method>::describe(name, memberId);
}

// In the order of ITVarn: the position is what a call carries.
std::array<Core::FunctionInfo, kRemoteMethodCount> methodTable()
{
    // Braced initialisers are evaluated left to right, so the ids follow the rows: defineGroup
    // gets 1, lookupMedium gets 41. Reordering rows on one side alone would make calls reach other
    // methods. A missing row would still compile and leave a default description at the end.
    uint64 id = 0;
    return {
        describe<&ServerFace::defineGroup>("defineGroup", ++id),
        describe<&ServerFace::groupTag>("groupTag", ++id),
        describe<&ServerFace::registerAttribute>("registerAttribute", ++id),
        describe<&ServerFace::onContentInitStart>("onContentInitStart", ++id),
        describe<&ServerFace::onContentInitEnd>("onContentInitEnd", ++id),
        describe<&ServerFace::neverHide>("neverHide", ++id),
        describe<&ServerFace::registerArchive>("registerArchive", ++id),
        describe<&ServerFace::performServiceTasks>("performServiceTasks", ++id),
        describe<&ServerFace::importMetaData>("importMetaData", ++id),
        describe<&ServerFace::include>("include", ++id),
        describe<&ServerFace::finishCommit>("finishCommit", ++id),
        describe<&ServerFace::terminate>("terminate", ++id),
        describe<&ServerFace::triggerLookupAndScan>("triggerLookupAndScan", ++id),
        describe<&ServerFace::getResults>("getResults", ++id),
        describe<&ServerFace::addClient>("addClient", ++id),
        describe<&ServerFace::removeClient>("removeClient", ++id),
        describe<&ServerFace::getMessage>("getMessage", ++id),
        describe<&ServerFace::getScanState>("getScanState", ++id),
        describe<&ServerFace::getScanStateStat>("getScanStateStat", ++id),
        describe<&ServerFace::getScanStateList>("getScanStateList", ++id),
        describe<&ServerFace::remove>("remove", ++id),
        describe<&ServerFace::collectValues>("collectValues", ++id),
        describe<&ServerFace::scheduleCommit>("scheduleCommit", ++id),
        describe<&ServerFace::updateMedium>("updateMedium", ++id),
        describe<&ServerFace::getRawAttributeRecord>("getRawAttributeRecord", ++id),
        describe<&ServerFace::fsMonWatchPath>("fsMonWatchPath", ++id),
        describe<&ServerFace::fsMonUnWatchPath>("fsMonUnWatchPath", ++id),
        describe<&ServerFace::externalDatabaseMounted>("externalDatabaseMounted", ++id),
        describe<&ServerFace::externalDatabaseExist>("externalDatabaseExist", ++id),
        describe<&ServerFace::createDatabasePartition>("createDatabasePartition", ++id),
        describe<&ServerFace::removeDatabasePartition>("removeDatabasePartition", ++id),
        describe<&ServerFace::prepareNewUserAttribute>("prepareNewUserAttribute", ++id),
        describe<&ServerFace::addUserAttribute>("addUserAttribute", ++id),
        describe<&ServerFace::removeUserAttribute>("removeUserAttribute", ++id),
        describe<&ServerFace::getUserAttribute>("getUserAttribute", ++id),
        describe<&ServerFace::configure>("configure", ++id),
        describe<&ServerFace::registerAttributeList>("registerAttributeList", ++id),
        describe<&ServerFace::neverHideList>("neverHideList", ++id),
        describe<&ServerFace::importMetaDataList>("importMetaDataList", ++id),
        describe<&ServerFace::includeList>("includeList", ++id),
        describe<&ServerFace::lookupMedium>("lookupMedium", ++id),
    };
}

void registerInterfaceType()
{
    Core::TypeRegistry& registry = Core::TypeRegistry::instance();
    Core::TypeRegistration registration;
    registration.name = kRemoteInterfaceName;
    registration.size = sizeof(InterfaceValue);
    registration.create = &createInterfaceValue;
    registration.destroy = &destroyInterfaceValue;
    registration.copy = &copyInterfaceValue;
    registration.move = &moveInterfaceValue;
    Core::TypeInfo* type = registry.registerType(registration);
    for (const Core::FunctionInfo& method : methodTable())
        registry.addFunction(type, method);
}

} // namespace

void registerRemoteInterface()
{
    // A flag of its own lets registerRemoteTypes call this from inside its own call_once; sharing
    // one flag would deadlock.
    static std::once_flag once;
    std::call_once(once, registerInterfaceType);
}

void registerRemoteTypes()
{
    static std::once_flag once;
    // The interface comes last because its descriptions name the data-object types, which are
    // registered by then. If a step throws, the flag stays unset and the next caller runs the
    // steps again.
    std::call_once(once,
                   []
                   {
                       DTOIPC::registerTypes();
                       registerDataObjectCoders();
                       registerRemoteInterface();
                   });
}

const Core::MappedFuncs& remoteMethods()
{
    registerRemoteTypes();
    // The registry builds the table once under its own lock.
    return Core::TypeRegistry::instance().functionsOf(kRemoteInterfaceName);
}

} // namespace Quelmarsh::Zentrome
