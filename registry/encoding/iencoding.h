#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quelmarsh::ServiceRegistry
{

// A text encoding of byte strings. Both directions assign the whole output and answer
// true. Implementations are constant objects that live as long as the process, so
// nobody deletes one through this face.
class IEncoding
{
public:
    virtual bool decode(const char* text, std::size_t length, std::string& bytes) const = 0;
    virtual bool encode(const std::uint8_t* bytes, std::size_t length, std::string& text) const = 0;

protected:
    ~IEncoding() = default;
};

} // namespace Quelmarsh::ServiceRegistry
