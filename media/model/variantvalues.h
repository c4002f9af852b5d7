#pragma once

#include "base/ftypes.h"
// The order of attribute values belongs with these functions; it has a header of its own.
#include "media/model/attributevaluecompare.h"

#include <exception>
#include <functional>

namespace Quelmarsh
{
class FVariant;
class IPath;
class IString;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The texts and numbers of attribute values, shared by the media data model and the
// server's layers above it. None of them keeps state.

// The text form of a value: integers "%lld"; real numbers in fixed notation with 16
// decimals less the whole digits beyond the first, cut to 18 characters (never into
// the whole part); 8-bit and UTF-16 text as it is; an object by its IString text, as
// a fraction when it is an IRational, or by its full path text when it is an IPath.
// False, the text emptied, when the value has no text form.
bool variantToString(String& text, const FVariant& value);

// variantToString handed to a result in the text's width; false hands nothing.
bool variantToStringResult(IString* result, const FVariant& value);

// Integer as it is, real number truncated toward zero (saturating), 8-bit text as
// the C library's atoi reads it (clamped to 32 bits), UTF-16 text from the first
// position where a number starts; anything else 0.
int64 variantToInt64(const FVariant& value);

// Integer converted, real number as it is, 8-bit text as atof reads it in the "C"
// locale, UTF-16 text from the first position where a number starts; anything else 0.
double variantToDouble(const FVariant& value);

class IAttributes;

// The path object stored under "FilePath" in the set, or null when the attribute is
// missing or holds no path. No reference added: it lives while the set holds it.
IPath* attributesFilePath(IAttributes* attributes);

class IMedium;

// attributesFilePath of the medium's set; null for a null medium.
IPath* getMediumPath(IMedium* medium);

// Stores the path object under "FilePath" in the medium's set with value flags 10 (the
// set takes a reference of its own); true when the set accepted it, false for a
// missing argument.
bool setMediumFilePath(IMedium* medium, IPath* path);

// The full texts of two paths (at most 1024 UTF-16 units; empty for a null path or
// one that gives no text) in path order: unit by unit, '/' before every other unit,
// without regard to case, a text before a longer one that it begins.
int32 comparePaths(IPath* a, IPath* b);

template <class T>
class ITList;

// True when the list's own lookup finds the path (for path lists: an element equal by
// comparePaths), else when an element's full text equals the path's exactly. Null
// elements are passed over; a null list or path holds nothing.
bool containsPath(ITList<IPath>* list, IPath* path);

// The native forms of the media's "FilePath" objects in path order, without regard to
// case; a medium without a path sorts first.
int32 compareMediaPaths(IMedium* a, IMedium* b);

// Addresses only: 0 when equal, -1 when the first is lower, else 1.
template <class T>
int32 comparePointers(const T* a, const T* b)
{
    if (a == b) return 0;
    return std::less<const T*>()(a, b) ? -1 : 1;
}

// The present time in UTC as "YYYY-MM-DDTHH:MM:SSZ" (20 characters), an 8-bit text.
String currentUtcTimeString();

// The text of a caught exception for a log line: "no exception" for none, else the
// kind ("std::exception: ", "std::string exception: ", "const char* exception: ",
// a null text shown as "<null>") followed by its message, or "unknown (non-std)
// exception".
String exceptionText(const std::exception_ptr& caught);

// The bits of a content-update mask.
enum WatchedPathType : int32
{
    kWatchedQyxSound = 2,
    kWatchedFileSystem = 4,
};

// "None" for 0, else the names of the set bits in the order QyxSound, FileSystem,
// joined by "|"; a mask with neither bit gives the empty text.
const char8* watchedPathTypeText(int32 mask);

} // namespace Quelmarsh::QmMedia
