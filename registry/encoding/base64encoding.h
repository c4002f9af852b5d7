#pragma once

#include "registry/encoding/iencoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{

// Standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), "=" padding, no line breaks.
//
// Decoding keeps the stored form's quirks. A length that is not a multiple of four
// gives no bytes; otherwise three zero bytes are reserved for every four characters.
// The first "=" cuts the result to the whole bytes decoded before it, and so does the
// end of the text. A character outside the alphabet also ends decoding, but keeps the
// whole reserved length: the bytes decoded so far, the partly filled byte after them
// and zero bytes.
class Base64Encoding final : public IEncoding
{
public:
    constexpr Base64Encoding() = default;

    static std::string encode(const std::uint8_t* bytes, std::size_t count);
    static std::vector<std::uint8_t> decode(const char* text, std::size_t length);

    bool decode(const char* text, std::size_t length, std::string& bytes) const override;
    bool encode(const std::uint8_t* bytes, std::size_t length, std::string& text) const override;
};

// The one Base64 encoding of the process; never deleted.
inline constexpr Base64Encoding kBase64Encoding{};

} // namespace Quelmarsh::ServiceRegistry
