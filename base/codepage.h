#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// Encoding constants of the platform-string bridge; the values are those that
// stored documents and peers know.
enum TextEncoding : uint32
{
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingMacCentralEurRoman = 29,
    kCFStringEncodingUnicode = 0x0100, // host-order UTF-16
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingShiftJIS_X0213 = 0x0628,
    kCFStringEncodingUTF8 = 0x08000100,
    // No particular encoding: ASCII for 8-bit text, host-order UTF-16 for wide text.
    kCFStringEncodingInvalidId = 0xFFFF,
};

// Code pages name the 8-bit encoding of a text conversion.
enum CodePage : uint32
{
    kCP_Default = 0, // the process default 8-bit encoding at the moment of the call
    kCP_MacRoman = 2,
    kCP_ShiftJIS = 932,
    kCP_ANSI = 1252,
    kCP_MacCEE = 10029,
    kCP_US_ASCII = 20127,
    kCP_Utf8 = 65001,
};

// The process default 8-bit encoding: Mac Roman at start. Only the user-interface
// translator changes it when it settles its language.
uint32 getDefaultEncoding();
void setDefaultEncoding(uint32 encoding);

// The encoding of a code page; code page 0 reads the process default now, every
// number without an encoding of its own means ASCII.
uint32 encodingOfCodePage(uint32 codePage);

} // namespace Quelmarsh
