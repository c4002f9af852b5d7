#pragma once

#include "base/fstring.h"
#include "media/model/utf8strings.h"

#include <string>

namespace Quelmarsh::QmMedia
{

// A text's UTF-8 bytes, for the 8-bit texts the manager hands on or writes.
inline std::string utf8Text(const String& text)
{
    String copy(text);
    makeUtf8(copy);
    return std::string(copy.text8(), size_t(copy.length()));
}

} // namespace Quelmarsh::QmMedia
