#pragma once

namespace Quelmarsh::Core::Platform
{

// The C library's decimal conversions in the "C" locale, whatever the process locale:
// they accept what strtof/strtod accept and set `end` past what they used.
float parseFloatC(const char* text, char** end);
double parseDoubleC(const char* text, char** end);

} // namespace Quelmarsh::Core::Platform
