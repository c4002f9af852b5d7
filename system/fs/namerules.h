#pragma once

#include "core/string.h"

namespace Quelmarsh::FS
{

// File-name rules. Names are counted in bytes of their UTF-8 text; a valid name has
// 1 to 255 bytes. The native rules are those of the local file system; the portable
// rules accept only names valid on every platform the system knows.

// "/:*?\t\n\r"
const Core::String& nativeForbiddenCharacters();
// "<>\\/:*?|\"\t\n\r"
const Core::String& portableForbiddenCharacters();

bool isValidNativeName(const Core::String& name);
bool isPortableFileName(const Core::String& name);

// Long names are cut at a character boundary to at most 255 bytes.
Core::String makeValidNativeName(const Core::String& name, char replacement);
Core::String makePortableFileName(const Core::String& name, char replacement);

// con, nul, prn, aux, com1..com9, lpt1..lpt9 as the whole text, any letter case.
bool isReservedDeviceName(const Core::String& text);

// The last component without its last extension: a.tar.gz gives a.tar, .wav gives
// the empty text; "." and ".." are their own stem; a root gives the empty text.
Core::String fileStem(const Core::String& pathText);

} // namespace Quelmarsh::FS
