#pragma once

#include "media/model/utf8strings.h"

#include <string>

namespace Quelmarsh::QmMedia
{

// The UTF-8 bytes of a framework text, whatever its width.
inline std::string utf8Bytes(String text)
{
    makeUtf8(text);
    return std::string(text.text8(), size_t(text.length()));
}

} // namespace Quelmarsh::QmMedia
