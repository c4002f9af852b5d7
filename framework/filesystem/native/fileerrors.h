#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class String;

// The file system's reading of system error numbers (errno): a framework code and a
// user-visible text.
namespace FileErrors
{

enum Code : int32
{
    kNoError = 0,
    kOtherError = -2000,
    kInputOutputError = -2001,
    kNotFound = -2002,
    kNameTooLong = -2003,
    kDiskFull = -2004,
    kReadOnly = -2005,
    kNotPermitted = -2006,
};

// 0 for 0, a kind of failure for the numbers it knows, kOtherError for any other.
int32 codeFor(int32 error);
// Appends the translatable text for the number; an unknown number gets a general
// text followed by the system's own description.
void appendText(int32 error, String& text);

} // namespace FileErrors

} // namespace Quelmarsh
