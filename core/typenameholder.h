#pragma once

#include <cstddef>
#include <mutex>

namespace Quelmarsh::Core
{

// A type's registered name in a 128-byte buffer, filled once on first use (safe
// against concurrent first use). Registering code names field, related and
// underlying types through holders, so one buffer per type serves every
// registration that refers to it. Names are at most 127 bytes; a longer one is cut
// there so that the text stays terminated.
class TypeNameHolder
{
public:
    static constexpr std::size_t kCapacity = 128;

    explicit constexpr TypeNameHolder(const char* name) : source(name) {}
    TypeNameHolder(const TypeNameHolder&) = delete;
    TypeNameHolder& operator=(const TypeNameHolder&) = delete;

    const char* get() const
    {
        std::call_once(filled,
                       [this]
                       {
                           for (std::size_t i = 0; i + 1 < kCapacity && source[i]; ++i)
                               buffer[i] = source[i];
                       });
        return buffer;
    }

private:
    const char* source;
    mutable std::once_flag filled;
    mutable char buffer[kCapacity] = {};
};

} // namespace Quelmarsh::Core
