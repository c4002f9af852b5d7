// Percent-escaping and the two stored forms of a URL.
#include "cm/cmstringstream.h"
#include "framework/filesystem/paths/furl.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <string>

namespace Quelmarsh
{

namespace
{

// The bytes a text stands for: UTF-8 for a UTF-16 text, else its own bytes.
std::string bytesOf(const String& text)
{
    if (text.isEmpty()) return {};
    // Conversion works on a copy, so the caller's text keeps its width. A UTF-16 text that cannot
    // be converted gives no bytes, just like an empty one.
    String copy(text);
    if (copy.isWideString() && !copy.toMultiByte(kCP_Utf8)) return {};
    // The length is read after the conversion, so it counts UTF-8 bytes and not UTF-16 units.
    return std::string(static_cast<const char*>(copy.rawBuffer()), static_cast<size_t>(copy.length()));
}

// Puts bytes back in the text's own width.
void assignBytes(String& text, const std::string& bytes, bool wide)
{
    if (!wide)
    {
        text.assign(bytes.data(), static_cast<int32>(bytes.size()), false);
        return;
    }
    // When fromUTF8 refuses the bytes, they are read in the default code page instead.
    if (!text.fromUTF8(bytes.c_str())) text = String(bytes.c_str(), kCP_Default, -1, true);
    text.toWideString();
}

// ASCII letters and digits pass, and so do - . / _ ~ & + = and ?. The rest is escaped, including
// ':', '@', '%' and every byte from 0x7F up, so a non-ASCII character is escaped byte by byte.
bool staysAsIs(uint8 byte)
{
    if (byte <= 0x2C) return byte == '&' || byte == '+';
    if (byte >= 0x3A && byte <= 0x3F) return byte == '=' || byte == '?';
    if (byte == '@' || byte == 0x60 || byte >= 0x7F) return false;
    if (byte >= 0x5B && byte <= 0x5E) return false;
    return !(byte >= 0x7B && byte <= 0x7D);
}

// Any character that is not a hex digit counts as 0, so unescape has no failure path.
uint8 hexValue(char unit)
{
    if (unit >= '0' && unit <= '9') return static_cast<uint8>(unit - '0');
    if (unit >= 'a' && unit <= 'f') return static_cast<uint8>(unit - 'a' + 10);
    if (unit >= 'A' && unit <= 'F') return static_cast<uint8>(unit - 'A' + 10);
    return 0;
}

// A missing key or a failed conversion empties the field, so no value from before the restore
// survives.
void readText(FAttributes& attributes, const char8* key, String& field)
{
    String text;
    if (!attributes.getString(key, text) || (!text.isWideString() && !text.toWideString(kCP_Default)))
        text.assign(u"");
    text.toWideString();
    field = text;
}

// A failed read leaves the field alone and answers false; text that was read but cannot be
// converted becomes empty and still counts as read.
bool readWide(FArchive& archive, String& field)
{
    String text;
    if (!readStringFromArchive(text, archive)) return false;
    if (!text.isWideString() && !text.toWideString(kCP_Default)) text.assign(u"");
    text.toWideString();
    field = text;
    return true;
}

} // namespace

// Works on UTF-8 bytes and keeps the text's width: a space becomes %20 and U+00E9 becomes %c3%a9.
// Since '%' is escaped too, a second call turns %20 into %2520.
void FUrl::escape(String& text)
{
    const bool wide = text.isWideString();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string escaped;
    for (const char byte : bytesOf(text))
    {
        const auto value = static_cast<uint8>(byte);
        if (staysAsIs(value))
            escaped += byte;
        else
        {
            escaped += '%';
            escaped += kDigits[value >> 4];
            escaped += kDigits[value & 0x0F];
        }
    }
    assignBytes(text, escaped, wide);
}

// Decodes each escape once and leaves '+' as a plus sign. Bytes are collected first and converted
// at the end, because one character may span several escapes.
void FUrl::unescape(String& text)
{
    const bool wide = text.isWideString();
    const std::string bytes = bytesOf(text);
    std::string decoded;
    for (size_t index = 0; index < bytes.size(); ++index)
    {
        if (bytes[index] != '%')
        {
            decoded += bytes[index];
            continue;
        }
        // Digits missing at the end count as 0: a final %4 gives 0x40, '@'.
        const uint8 high = index + 1 < bytes.size() ? hexValue(bytes[index + 1]) : 0;
        const uint8 low = index + 2 < bytes.size() ? hexValue(bytes[index + 2]) : 0;
        decoded += static_cast<char>(high << 4 | low);
        index += 2;
    }
    assignBytes(text, decoded, wide);
}

// The order of fields is the format that restore reads back. An empty text fills the password's
// place, and port 40000 is written as -25536, which the cast in restore turns back.
bool FUrl::store(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FStream& stream = *archive->getStream();
    return writeStringToArchive(protocol, *archive) && writeStringToArchive(host, *archive) &&
           stream.writeInt16(static_cast<int16>(port)) && writeStringToArchive(file, *archive) &&
           writeStringToArchive(user, *archive) && writeStringToArchive(String(u""), *archive);
}

bool FUrl::restore(FArchive* archive)
{
    if (!archive || !archive->getStream()) return false;
    FStream& stream = *archive->getStream();
    bool read = readWide(*archive, protocol) && readWide(*archive, host);
    int16 storedPort = 0;
    if (read && stream.readInt16(storedPort)) port = static_cast<uint16>(storedPort);
    read = read && readWide(*archive, file);
    // Version 0 archives end after the file, so user and password keep their present values.
    if (read && archive->getVersion() > 0) read = readWide(*archive, user) && readWide(*archive, password);
    // Runs after a failed read too, since some fields may have changed already.
    updatePath();
    return read;
}

bool FUrl::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setUnicode("Protocol", PathUnits::of(protocol));
    attributes->setUnicode("Host", PathUnits::of(host));
    attributes->setInt("Port", port);
    // An empty file or user is left out; readText turns the missing key back into an empty text.
    if (!file.isEmpty()) attributes->setUnicode("File", PathUnits::of(file));
    if (!user.isEmpty()) attributes->setUnicode("User", PathUnits::of(user));
    // The password never leaves memory.
    return true;
}

bool FUrl::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    readText(*attributes, "Protocol", protocol);
    readText(*attributes, "Host", host);
    int64 storedPort = 0;
    // Unlike the texts, a missing port keeps its present value.
    if (attributes->getInt("Port", storedPort)) port = static_cast<uint16>(storedPort);
    readText(*attributes, "File", file);
    readText(*attributes, "User", user);
    // Lists written by earlier versions may still carry one.
    readText(*attributes, "Password", password);
    updatePath();
    return true;
}

} // namespace Quelmarsh
