#pragma once

#include "base/ftypes.h"
#include "core/mappedfuncs.h"

#include <cstddef>

namespace Quelmarsh::Zentrome
{

// The media service's interface type: its function table lists the forty-one methods of
// ITVarn in order, and a remote call names a method by its position in that table.
inline constexpr const char* kRemoteInterfaceName = "void___ivarnhold";
inline constexpr std::size_t kRemoteMethodCount = 41;
// The high byte of every method description's signature word; the low byte is the
// argument count.
inline constexpr uint16 kRemoteMethodFlags = 0x0B;

// Registers the interface type with its method descriptions; each description's invoker
// calls the method on an ITVarn<Core::SameType>. Once per process, thread-safe.
void registerRemoteInterface();

// Registers the data objects with their coders, then the interface; once per process,
// thread-safe. Both sides call it before a connection opens.
void registerRemoteTypes();

// The interface type's method table (registers first when needed); built once.
const Core::MappedFuncs& remoteMethods();

} // namespace Quelmarsh::Zentrome
