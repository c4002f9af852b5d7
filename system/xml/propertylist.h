#pragma once

#include "core/string.h"
#include "core/stringview.h"

namespace Quelmarsh::Xml
{

// The string value of a key in the top dictionary of a property list file
// (<plist><dict><key>K</key><string>V</string>...</dict></plist>), read with the XML
// parser. False when the file cannot be read or parsed (files above 1 MB are not
// read), or when the key is missing or holds no string.
bool readPropertyListString(const Core::String& file, Core::StringView key, Core::String& value);

} // namespace Quelmarsh::Xml
