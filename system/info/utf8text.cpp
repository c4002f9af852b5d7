/*
 * Checks and converts text through the platform's encoding calls, whose negative result for
 * unconvertible input becomes false or an empty string here.
 */
#include "system/info/utf8text.h"

#include "base/codepage.h"
#include "base/platform/encoding.h"

#include <vector>

namespace Quelmarsh::System
{

bool isValidUtf8(Core::StringView text)
{
    if (text.empty()) return true;
    // UTF-8 never gives more UTF-16 units than it has bytes, so one unit per byte is room enough.
    std::vector<char16> units(text.size());
    return Quelmarsh::Platform::decodeText(kCFStringEncodingUTF8, text.data(), text.size(), units.data(),
                                           units.size()) >= 0;
}

Core::String validUtf8OrEmpty(Core::StringView text)
{
    return isValidUtf8(text) ? Core::String(text) : Core::String();
}

Core::String utf8OfUtf16(std::u16string_view text)
{
    if (text.empty()) return {};
    // A lone unit needs at most three bytes and a surrogate pair four, so the buffer cannot be too
    // small.
    Core::String bytes(text.size() * 3, '\0');
    const int64 written = Quelmarsh::Platform::encodeText(kCFStringEncodingUTF8, text.data(), text.size(),
                                                          bytes.data(), bytes.size(), 0);
    if (written < 0) return {};
    bytes.resize(std::size_t(written));
    return bytes;
}

} // namespace Quelmarsh::System
