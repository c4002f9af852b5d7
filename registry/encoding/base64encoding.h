#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{

// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), "=" padding, no line breaks.
class Base64Encoding
{
public:
    static std::string encode(const std::uint8_t* bytes, std::size_t count);

    // A length that is not a multiple of four gives no bytes. Decoding stops at the
    // first "=" or at a character outside the alphabet; the whole bytes decoded
    // before that point are the result.
    static std::vector<std::uint8_t> decode(const char* text, std::size_t length);
};

} // namespace Quelmarsh::ServiceRegistry
