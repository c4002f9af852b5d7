/*
 * Gives each built-in type its registered name and hands it out through one name holder per type.
 * A BuiltinTypeName specialisation ties the C++ type to a literal, and typeNameOf puts that
 * literal into a static holder and returns the holder's text. The primary template has no
 * definition, so asking for the name of an unlisted type fails to compile.
 */
#pragma once

#include "base/ftypes.h"
#include "core/typenameholder.h"

#include <string>
#include <string_view>
#include <vector>

namespace Quelmarsh
{
class FUID;
namespace Core
{
class Path;
class URI;
class AnyObject;
class AnyProp;
class AnyProps;
} // namespace Core
namespace Structures
{
struct BinaryData;
} // namespace Structures
} // namespace Quelmarsh

namespace Quelmarsh::Core
{

class TypeRegistry;

// The registered name of each built-in C++ type.
template <class T>
struct BuiltinTypeName;

// Each use defines a full specialisation, which has to appear before the first typeNameOf of that
// type.
#define QM_BUILTIN_TYPE_NAME(Type, Name)                                                                     \
    template <>                                                                                              \
    struct BuiltinTypeName<Type>                                                                             \
    {                                                                                                        \
        static constexpr const char* text = Name;                                                            \
    }

QM_BUILTIN_TYPE_NAME(void, "void");
// A name here does not register its type: that also needs an entry in Builtins in
// builtintypes.cpp.
QM_BUILTIN_TYPE_NAME(void*, "void_ptr");
QM_BUILTIN_TYPE_NAME(bool, "bool");
QM_BUILTIN_TYPE_NAME(uint8, "uint8");
QM_BUILTIN_TYPE_NAME(uint16, "uint16");
QM_BUILTIN_TYPE_NAME(uint32, "uint32");
QM_BUILTIN_TYPE_NAME(uint64, "uint64");
QM_BUILTIN_TYPE_NAME(int8, "int8");
QM_BUILTIN_TYPE_NAME(int16, "int16");
QM_BUILTIN_TYPE_NAME(int32, "int32");
QM_BUILTIN_TYPE_NAME(int64, "int64");
QM_BUILTIN_TYPE_NAME(float, "float");
QM_BUILTIN_TYPE_NAME(double, "double");
// The match is on the exact type, so const char* has a name and char* has none.
QM_BUILTIN_TYPE_NAME(const char*, "char_ptr");
QM_BUILTIN_TYPE_NAME(const char16*, "tchar_ptr");
QM_BUILTIN_TYPE_NAME(FUID, "FUID");
// String and StringView in Builtins find their names here because they are these standard types.
QM_BUILTIN_TYPE_NAME(std::string, "Core::String");
QM_BUILTIN_TYPE_NAME(std::string_view, "Core::StringView");
QM_BUILTIN_TYPE_NAME(Path, "Core::Path");
QM_BUILTIN_TYPE_NAME(URI, "Core::URI");
QM_BUILTIN_TYPE_NAME(AnyObject, "Core::AnyObject");
QM_BUILTIN_TYPE_NAME(AnyProp, "Core::AnyProp");
QM_BUILTIN_TYPE_NAME(AnyProps, "Core::AnyProps");
QM_BUILTIN_TYPE_NAME(std::vector<std::string>, "Structures::StringList");
QM_BUILTIN_TYPE_NAME(std::vector<int8>, "Structures::Int8List");
QM_BUILTIN_TYPE_NAME(std::vector<uint8>, "Structures::UInt8List");
QM_BUILTIN_TYPE_NAME(std::vector<int16>, "Structures::Int16List");
QM_BUILTIN_TYPE_NAME(std::vector<uint16>, "Structures::UInt16List");
QM_BUILTIN_TYPE_NAME(std::vector<int32>, "Structures::Int32List");
QM_BUILTIN_TYPE_NAME(std::vector<uint32>, "Structures::UInt32List");
QM_BUILTIN_TYPE_NAME(std::vector<int64>, "Structures::Int64List");
QM_BUILTIN_TYPE_NAME(std::vector<uint64>, "Structures::UInt64List");
QM_BUILTIN_TYPE_NAME(std::vector<float>, "Structures::FloatList");
QM_BUILTIN_TYPE_NAME(std::vector<double>, "Structures::DoubleList");
QM_BUILTIN_TYPE_NAME(Structures::BinaryData, "Structures::BinaryData");

#undef QM_BUILTIN_TYPE_NAME

// The name holder's text of a built-in type, for field and related type names.
template <class T>
const char* typeNameOf()
{
    // constinit makes the compiler reject a holder that would need code at start-up, so the holder
    // is ready even for calls from static initialisers.
    static constinit TypeNameHolder holder(BuiltinTypeName<T>::text);
    return holder.get();
}

// Registers the built-in value types, in their fixed order, after filling all their
// name holders; part of the registry's creation.
void registerBuiltinTypes(TypeRegistry& registry);

} // namespace Quelmarsh::Core
