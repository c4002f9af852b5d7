/*
 * Turns XML text into an encoded string's raw bytes and back through the current encoding, and
 * returns the codec's own success or failure to the caller unchanged.
 */
#include "registry/xml/encodedstringserializer.h"

#include "registry/records/currentencoding.h"

namespace Quelmarsh::ServiceRegistry
{

bool EncodedStringSerializer::fromText(Core::StringView text, EncodedString& value)
{
    return currentEncoding().decode(text.data(), text.size(), value.bytes);
}

bool EncodedStringSerializer::toText(const EncodedString& value, Core::String& text)
{
    return currentEncoding().encode(reinterpret_cast<const std::uint8_t*>(value.bytes.data()),
                                    value.bytes.size(), text);
}

} // namespace Quelmarsh::ServiceRegistry
