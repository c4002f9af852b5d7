#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// Pseudo-localization shows testers which texts pass through the translator: with
// the file "PSEUDO_LOCALIZATION" in the Contents folder the translator offers the
// language "xx", and with "xx" chosen every text is lengthened by half, its vowels
// accented and framed by brackets. User-interface thread only; no lock.

// Whether the marker file exists; looked at once per process.
bool isPseudoLocalizationEnabled();
// The switch is on and the global translator's current language is "xx".
bool isPseudoModeActive();

// The transformed text, or null for null. The result lives in one buffer shared by
// every caller and stays valid only until the next call.
const char16* pseudoLocalize(const char16* text, char16 open, char16 close);

// The pseudo form of key in "[" and "]", valid for the rest of the process.
const char16* pseudoLookup(const char16* key);

// Makes the next use look for the marker file again (for tests).
void forgetPseudoLocalizationSwitch();

} // namespace Quelmarsh
