/*
 * Maps C++ types to the names under which their values travel in remote calls. Callers go through
 * wireTypeOf, which strips references and const and reads WireType; the specializations below
 * cover the remote records and lists, and other types fall back to the core's builtin names.
 */
#pragma once

#include "core/builtintypes.h"
#include "remote/dataobjects.h"

#include <type_traits>

namespace Quelmarsh::Zentrome
{

// The registered name under which a value of T travels in a remote call or answer.
template <class T>
struct WireType
{
    static constexpr const char* name = Core::BuiltinTypeName<T>::text;
};

// Must be used inside this namespace and before WireType is first needed for the type, as a
// specialization may not follow its implicit instantiation.
#define QM_REMOTE_WIRE_TYPE(Type, Name)                                                                      \
    template <>                                                                                              \
    struct WireType<Type>                                                                                    \
    {                                                                                                        \
        static constexpr const char* name = Name;                                                            \
    }

// The names have to match the registered ones letter for letter; the compiler can't notice a
// difference.
QM_REMOTE_WIRE_TYPE(EncodedString, "Zentrome::EncodedString");
QM_REMOTE_WIRE_TYPE(ContentArchive, "Zentrome::ContentArchive");
QM_REMOTE_WIRE_TYPE(ScanArgs, "Zentrome::ScanArgs");
QM_REMOTE_WIRE_TYPE(CollectArgs, "Zentrome::CollectArgs");
QM_REMOTE_WIRE_TYPE(ResultArgs, "Zentrome::ResultArgs");
QM_REMOTE_WIRE_TYPE(RawAttributeRecord, "Zentrome::RawAttributeRecord");
QM_REMOTE_WIRE_TYPE(ContentArchiveList, "Zentrome::ContentArchive___array_list");
QM_REMOTE_WIRE_TYPE(RawAttributeRecordList, "Zentrome::RawAttributeRecord___array_list");
QM_REMOTE_WIRE_TYPE(EncodedStringList, "Zentrome::EncodedString___array_list");
QM_REMOTE_WIRE_TYPE(IncludeArgsList, "Zentrome::IncludeArgs___array_list");

#undef QM_REMOTE_WIRE_TYPE

// A parameter declared as const ResultArgs& thus yields the same name as a plain ResultArgs.
template <class T>
constexpr const char* wireTypeOf()
{
    return WireType<std::remove_cvref_t<T>>::name;
}

} // namespace Quelmarsh::Zentrome
