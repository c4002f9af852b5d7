/*
 * Registers the built-in types with the type registry, each value type with the equality and order
 * that its Comparison picks. The primary template takes both from ValueOperations; specialisations
 * replace them for pointers, floating-point numbers, lists and several classes, and a null pointer
 * stands for an operation the type does not have. registerBuiltinTypes first fills the name
 * holders, then registers void and then the types of Builtins in list order.
 */
#include "core/builtintypes.h"

#include "base/fuid.h"
#include "core/any.h"
#include "core/anyprop.h"
#include "core/path.h"
#include "core/structures/binarydata.h"
#include "core/structures/lists.h"
#include "core/typeregistry.h"
#include "core/uri.h"
#include "core/valueoperations.h"

#include <cmath>
#include <cstdint>
#include <tuple>

namespace Quelmarsh::Core
{

namespace
{

// Floating-point values are equal within an absolute tolerance.
template <class T>
constexpr T kTolerance = std::is_same_v<T, float> ? T(1.1920929e-7) : T(2.220446049250313e-16);

template <class T>
bool nearlyEqual(T a, T b)
{
    // The distance between neighbouring floats grows with their size: 1.0f and the next float
    // above it are equal here, 2.0f and its next one are not. NaN equals nothing, itself included.
    return std::fabs(a - b) <= kTolerance<T>;
}

template <class T>
const T& as(const void* value)
{
    return *static_cast<const T*>(value);
}

// The operations of each built-in type beyond create, destroy, copy and move.
template <class T>
struct Comparison
{
    static constexpr CompareFunction equals = &ValueOperations<T>::equals;
    static constexpr CompareFunction less = &ValueOperations<T>::less;
};

// Addresses compare as unsigned numbers; the text behind them is not looked at.
template <class T>
requires std::is_pointer_v<T>
struct Comparison<T>
{
    static bool equals(const void* a, const void* b) { return as<T>(a) == as<T>(b); }
    static bool less(const void* a, const void* b)
    {
        // The built-in < on pointers into different objects has no specified result; the integers
        // give one total order.
        return reinterpret_cast<std::uintptr_t>(as<T>(a)) < reinterpret_cast<std::uintptr_t>(as<T>(b));
    }
};

template <class T>
requires std::is_floating_point_v<T>
struct Comparison<T>
{
    static bool equals(const void* a, const void* b) { return nearlyEqual(as<T>(a), as<T>(b)); }
    // The order is exact: with a tolerance, ties would not carry over from one pair to the next,
    // and sorting relies on that.
    static bool less(const void* a, const void* b) { return as<T>(a) < as<T>(b); }
};

template <>
struct Comparison<FUID>
{
    static bool equals(const void* a, const void* b) { return as<FUID>(a) == as<FUID>(b); }
    static bool less(const void* a, const void* b) { return as<FUID>(a) < as<FUID>(b); }
};

template <>
struct Comparison<Path>
{
    static bool equals(const void* a, const void* b) { return as<Path>(a).text() == as<Path>(b).text(); }
    static bool less(const void* a, const void* b) { return as<Path>(a).text() < as<Path>(b).text(); }
};

template <>
struct Comparison<URI>
{
    static auto parts(const URI& uri)
    {
        // The first part that differs decides, so the authority counts only between equal schemes.
        // The tuple holds references and must not outlive the URIs.
        return std::tie(uri.scheme(), uri.authority(), uri.path().text(), uri.query(), uri.fragment());
    }
    static bool equals(const void* a, const void* b) { return as<URI>(a) == as<URI>(b); }
    static bool less(const void* a, const void* b) { return parts(as<URI>(a)) < parts(as<URI>(b)); }
};

template <>
struct Comparison<AnyObject>
{
    static constexpr CompareFunction equals = [](const void* a, const void* b)
    { return AnyObject::equals(as<AnyObject>(a), as<AnyObject>(b)); };
    static constexpr CompareFunction less = [](const void* a, const void* b)
    { return AnyObject::less(as<AnyObject>(a), as<AnyObject>(b)); };
};

template <class T>
struct NoComparison
{
    static constexpr CompareFunction equals = nullptr;
    static constexpr CompareFunction less = nullptr;
};

template <>
struct Comparison<AnyProp> : NoComparison<AnyProp>
{
};
template <>
struct Comparison<AnyProps> : NoComparison<AnyProps>
{
};

// Lists compare element by element and have no order.
template <class T>
struct Comparison<std::vector<T>>
{
    // Lists of different length are unequal. Float and double elements are compared with the
    // tolerance, other elements with their own ==.
    static bool equals(const void* a, const void* b)
    {
        const auto& left = as<std::vector<T>>(a);
        const auto& right = as<std::vector<T>>(b);
        if constexpr (std::is_floating_point_v<T>)
            return std::equal(left.begin(), left.end(), right.begin(), right.end(), &nearlyEqual<T>);
        else
            return left == right;
    }
    static constexpr CompareFunction less = nullptr;
};

template <>
struct Comparison<Structures::BinaryData>
{
    static constexpr CompareFunction equals = &ValueOperations<Structures::BinaryData>::equals;
    static constexpr CompareFunction less = nullptr;
};

template <class T>
void registerBuiltin(TypeRegistry& registry)
{
    TypeRegistration registration = registrationOf<T>(typeNameOf<T>());
    // These two replace what registrationOf put in, so a null from Comparison leaves the type
    // without that operation.
    registration.equals = Comparison<T>::equals;
    registration.less = Comparison<T>::less;
    registration.underlyingType = typeNameOf<void>();
    registry.registerType(registration);
}

void registerVoid(TypeRegistry& registry)
{
    TypeRegistration registration;
    registration.name = typeNameOf<void>();
    // No void object can exist, so the members not set here keep their defaults and the address
    // accessor is borrowed from char.
    registration.selfAccessor = &ValueOperations<char>::self;
    registration.underlyingType = typeNameOf<void>();
    registry.registerType(registration);
}

// The built-in types in registration order.
template <class... T>
struct BuiltinList
{
    // The fold over the comma operator runs from left to right, so the list order is the order of
    // the calls.
    static void fillNames() { (typeNameOf<T>(), ...); }
    static void registerAll(TypeRegistry& registry) { (registerBuiltin<T>(registry), ...); }
};

using Builtins =
    BuiltinList<void*, bool, uint8, uint16, uint32, uint64, int8, int16, int32, int64, float, double,
                const char*, const char16*, FUID, String, StringView, Path, URI, AnyObject, AnyProp, AnyProps,
                Structures::StringList, Structures::Int8List, Structures::UInt8List, Structures::Int16List,
                Structures::UInt16List, Structures::Int32List, Structures::UInt32List, Structures::Int64List,
                Structures::UInt64List, Structures::FloatList, Structures::DoubleList,
                Structures::BinaryData>;

} // namespace

void registerBuiltinTypes(TypeRegistry& registry)
{
    // Void goes first: every registration below names it as its underlying type.
    typeNameOf<void>();
    Builtins::fillNames();
    registerVoid(registry);
    Builtins::registerAll(registry);
}

} // namespace Quelmarsh::Core
