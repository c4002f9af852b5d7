/*
 * Round-trips the text through the URI parser, so the composer decides the spelling.
 */
#include "client/facade/normalisedpathtext.h"

#include "core/uri.h"

namespace Quelmarsh::Obrinet
{

Core::String normalisedPathText(const Core::String& text)
{
    return Core::URI::fromString(text).toString();
}

} // namespace Quelmarsh::Obrinet
