#pragma once

#include "base/codepage.h"
#include "base/ftypes.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace Quelmarsh
{

class FVariant;
class IAttributes;
class IString;
class IStringResult;
class String;

// Stands in for the platform's string objects at the string bridge: a UTF-16 text.
struct PlatformString
{
    std::u16string units;
    bool isMutable = false;
};

//------------------------------------------------------------------------------
// A view of text that lives elsewhere, 8-bit (in some 8-bit encoding) or UTF-16
// ("wide"). Lengths and indexes count units of the current width; a negative
// count means all. Implicit width conversions use code page 0.
//
// The reading accessors text8, text16, text, getChar8 and getChar16 are not
// const: on a String they convert the whole string in place to the width asked.
//------------------------------------------------------------------------------
class ConstString
{
public:
    enum CompareMode : int32
    {
        kCaseSensitive = 0,
        kCaseInsensitive = 1, // every non-zero value acts so
    };

    // Unicode normalisation forms.
    enum NormalizationForm : int32
    {
        kNFC = 0,
        kNFD = 1,
        kNFKC = 2,
        kNFKD = 3,
    };

    // Character groups of trim and removeChars.
    enum CharGroup : int32
    {
        kSpace = 0,
        kNotAlphaNum = 1,
        kNotAlpha = 2,
    };

    static constexpr int32 kMaxLength = (1 << 30) - 1;

    ConstString() = default; // empty 8-bit view
    // A negative length counts up to the terminator.
    ConstString(const char8* text, int32 length = -1);
    ConstString(const char16* text, int32 length = -1);
    // Part of another string in its width; a negative offset counts as 0.
    ConstString(const ConstString& other, int32 offset, int32 length = -1);
    // The text of a variant holding 8-bit or UTF-16 text, else an empty 8-bit view.
    explicit ConstString(const FVariant& variant);
    ConstString(const ConstString& other) = default;
    ConstString& operator=(const ConstString& other) = default;

    virtual ~ConstString() = default;

    virtual int32 length() const { return static_cast<int32>(len); }
    virtual const char8* text8();
    virtual const char16* text16();
    virtual const char16* text();
    virtual const void* rawBuffer() const { return buffer; }
    virtual char8 getChar8(int32 index);
    virtual char16 getChar16(int32 index);
    // A new platform string with the text, or null when the text is not valid in
    // the encoding; 0xFFFF means ASCII for 8-bit text, host-order UTF-16 for wide text.
    virtual std::unique_ptr<PlatformString> toCFStringRef(uint32 encoding = kCFStringEncodingInvalidId,
                                                          bool isMutable = false) const;

    bool isWideString() const { return isWide != 0; }
    bool isEmpty() const { return buffer == nullptr || len == 0; }

    // Copying out. The destination needs the count plus one unit.
    int32 copyTo8(char8* dest, int32 index = 0, int32 n = -1) const;
    int32 copyTo16(char16* dest, int32 index = 0, int32 n = -1) const;
    int32 copyTo(char16* dest, int32 index = 0, int32 n = -1) const { return copyTo16(dest, index, n); }
    void copyTo(IStringResult* result) const;
    void copyTo(IString& string) const;
    bool extract(String& result, int32 index, int32 n = -1) const;

    // Conversions of terminated texts. Results count units plus one, or 0.
    static int32 multiByteToWideString(char16* dest, const char8* source, int32 charCount,
                                       uint32 codePage = 0);
    static int32 wideStringToMultiByte(char8* dest, const char16* source, int32 charCount,
                                       uint32 codePage = 0);

    // Comparison: the primitives' raw differences, -1/0/+1 for case-insensitive UTF-16.
    int32 compare(const ConstString& other, int32 n, CompareMode mode = kCaseSensitive) const;
    int32 compare(const ConstString& other, CompareMode mode = kCaseSensitive) const;
    int32 compareAt(int32 index, const ConstString& other, int32 n = -1,
                    CompareMode mode = kCaseSensitive) const;
    int32 naturalCompare(const ConstString& other, CompareMode mode = kCaseSensitive) const;
    bool startsWith(const ConstString& other, CompareMode mode = kCaseSensitive) const;
    bool endsWith(const ConstString& other, CompareMode mode = kCaseSensitive) const;
    bool contains(const ConstString& other, CompareMode mode = kCaseSensitive) const;
    bool testChar8(int32 index, char8 c) const;
    bool testChar16(int32 index, char16 c) const;
    int32 firstDifferentIndex(const ConstString& other, CompareMode mode = kCaseSensitive) const;

    // Search; a negative endIndex means to the end. A match may start at endIndex.
    int32 findNext(int32 startIndex, const ConstString& other, int32 n = -1,
                   CompareMode mode = kCaseSensitive, int32 endIndex = -1) const;
    int32 findNext(int32 startIndex, char8 c, CompareMode mode = kCaseSensitive, int32 endIndex = -1) const;
    int32 findNext(int32 startIndex, char16 c, CompareMode mode = kCaseSensitive, int32 endIndex = -1) const;
    int32 findPrev(int32 startIndex, const ConstString& other, int32 n = -1,
                   CompareMode mode = kCaseSensitive) const;
    int32 findPrev(int32 startIndex, char8 c, CompareMode mode = kCaseSensitive) const;
    int32 findPrev(int32 startIndex, char16 c, CompareMode mode = kCaseSensitive) const;
    int32 countOccurrences(char8 c, int32 startIndex, CompareMode mode = kCaseSensitive) const;
    int32 countOccurrences(char16 c, int32 startIndex, CompareMode mode = kCaseSensitive) const;

    bool isDigit(int32 index) const;
    bool isAsciiString() const;

    // Characters: 8-bit classes and case are ASCII only.
    static char8 toLower8(char8 c);
    static char8 toUpper8(char8 c);
    static char16 toLower16(char16 c);
    static char16 toUpper16(char16 c);
    static bool isCharSpace8(char8 c);
    static bool isCharAlpha8(char8 c);
    static bool isCharAlphaNum8(char8 c);
    static bool isCharDigit8(char8 c);
    static bool isCharAscii8(char8 c);
    static bool isCharUpper8(char8 c);
    static bool isCharLower8(char8 c);
    static bool isCharSpace16(char16 c);
    static bool isCharAlpha16(char16 c);
    static bool isCharAlphaNum16(char16 c);
    static bool isCharDigit16(char16 c);
    static bool isCharAscii16(char16 c);
    static bool isCharUpper16(char16 c);
    static bool isCharLower16(char16 c);

    // Primitives on terminated UTF-16 texts.
    static int32 strcmp16(const char16* a, const char16* b);
    static int32 strncmp16(const char16* a, const char16* b, int32 n);
    static int32 stricmp16(const char16* a, const char16* b);
    static int32 strnicmp16(const char16* a, const char16* b, int32 n);
    // Natural order: digit runs compare by value.
    static int32 strnatcmp8(const char8* a, const char8* b, bool caseSensitive = true);
    static int32 strnatcmp16(const char16* a, const char16* b, bool caseSensitive = true);

    static uint32 hashString8(const char8* text, uint32 tableSize);
    static uint32 hashString16(const char16* text, uint32 tableSize);

    // Trailing numbers ("Name 2").
    int32 getTrailingNumberIndex(uint32 width = 0) const;
    int64 getTrailingNumber(int64 fallback = 0) const;

    // Number parsing at an offset; the value is written only when a number was read.
    // With scanToEnd every following position is tried until one reads a number.
    bool scanInt64(int64& value, int32 offset = 0, bool scanToEnd = true) const;
    bool scanUInt64(uint64& value, int32 offset = 0, bool scanToEnd = true) const;
    bool scanInt32(int32& value, int32 offset = 0, bool scanToEnd = true) const;
    bool scanUInt32(uint32& value, int32 offset = 0, bool scanToEnd = true) const;
    bool scanHex(uint8& value, int32 offset = 0, bool scanToEnd = true) const;
    // Reads the first comma at or after the offset as a decimal point.
    bool scanFloat(double& value, int32 offset = 0, bool scanToEnd = true) const;
    static bool scanInt64_8(const char8* text, int64& value, bool scanToEnd = true);
    static bool scanInt64_16(const char16* text, int64& value, bool scanToEnd = true);
    static bool scanUInt64_8(const char8* text, uint64& value, bool scanToEnd = true);
    static bool scanUInt64_16(const char16* text, uint64& value, bool scanToEnd = true);
    static bool scanHex_8(const char8* text, uint8& value, bool scanToEnd = true);
    static bool scanHex_16(const char16* text, uint8& value, bool scanToEnd = true);

    // The variant points at the raw buffer (possibly null) without owning it.
    void toVariant(FVariant& variant) const;
    // A length byte (at most 255) and that many 8-bit bytes into a 256-byte buffer.
    void toLengthPrefixed(uint8* buffer) const;

protected:
    char8* buffer8() const { return static_cast<char8*>(buffer); }
    char16* buffer16() const { return static_cast<char16*>(buffer); }
    // The text in its own width, never null.
    const char8* view8() const;
    const char16* view16() const;
    void setLength(int32 length)
    {
        len = static_cast<uint32>(length < 0 ? 0 : (length > kMaxLength ? kMaxLength : length));
    }

    void* buffer = nullptr;
    uint32 len : 30 = 0;
    uint32 isWide : 1 = 0;
};

//------------------------------------------------------------------------------
// A string that owns its text: an exact-size C-heap block (length + 1 units,
// always terminated) or none. Blocks pass to and from callers with malloc/free.
// A String made without arguments is empty and wide.
//------------------------------------------------------------------------------
class String : public ConstString
{
public:
    String();
    String(const char8* text, int32 n = -1, bool isTerminated = true);
    String(const char16* text, int32 n = -1, bool isTerminated = true);
    // UTF-16 conversion of 8-bit text in a code page.
    String(const char8* text, uint32 codePage, int32 n, bool isTerminated);
    String(const ConstString& other, int32 n = -1);
    String(const String& other);
    explicit String(const FVariant& variant);
    explicit String(IString* object);
    String(String&& other) noexcept;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    ~String() override;

    const char8* text8() override;
    const char16* text16() override;
    const char16* text() override { return text16(); }
    char8 getChar8(int32 index) override;
    char16 getChar16(int32 index) override;
    // Replaces the text, keeping the width.
    virtual bool fromCFStringRef(const PlatformString* string, uint32 encoding = kCFStringEncodingInvalidId);

    // Assignment. With isTerminated the count stops at the terminator (cut to n when
    // n >= 0); without it n >= 0 units are copied exactly and a negative n does nothing.
    String& assign(const char8* text, int32 n = -1, bool isTerminated = true);
    String& assign(const char16* text, int32 n = -1, bool isTerminated = true);
    String& assign(const ConstString& other, int32 n = -1);
    String& assign(char8 c, int32 n = 1);
    String& assign(char16 c, int32 n = 1);
    bool fromUTF8(const char8* text);
    String& moveFrom(String& other);
    void take(String& other);
    void swapContent(String& other);
    // Adopts a malloc block holding a terminated text of the given width.
    void take(void* block, bool wide);
    // Hands the block to the caller, who frees it.
    void* pass();
    void updateLength();
    // Sizes the buffer to newLength + 1 units; the length field stays (0 empties).
    bool resize(int32 newLength, bool wide, bool fill = false);

    // Width conversions.
    bool toWideString(uint32 codePage = 0);
    bool toMultiByte(uint32 codePage = 0);
    bool convertToMultiByte(uint32 codePage = 0);
    bool wideFromMultiByte(const char8* text8, int32 n, uint32 codePage = 0);
    bool normalize(int32 form = kNFC);

    // Editing.
    String& append(const ConstString& other, int32 n = -1);
    String& append(const char8* text, int32 n = -1);
    String& append(const char16* text, int32 n = -1);
    String& append(char8 c, int32 n = 1);
    String& append(char16 c, int32 n = 1);
    String& insertAt(int32 index, const ConstString& other, int32 n = -1);
    String& insertAt(int32 index, const char8* text, int32 n = -1);
    String& insertAt(int32 index, const char16* text, int32 n = -1);
    String& replace(int32 index, int32 span, const ConstString& other, int32 textCount = -1);
    String& replace(int32 index, int32 span, const char8* text, int32 textCount = -1);
    String& replace(int32 index, int32 span, const char16* text, int32 textCount = -1);
    String& remove(int32 index = 0, int32 n = -1);
    // Replaces the first or every occurrence; answers the number of replacements.
    int32 replace(const char8* find, const char8* by, bool all = false, CompareMode mode = kCaseSensitive);
    int32 replace(const char16* find, const char16* by, bool all = false, CompareMode mode = kCaseSensitive);
    bool removeSubString(const ConstString& other, bool all = true);
    bool replaceChars8(const char8* set, char8 by);
    bool replaceChars16(const char16* set, char16 by);
    bool removeChars8(const char8* set);
    bool removeChars16(const char16* set);
    void removeChars(CharGroup group = kSpace);
    bool trim(CharGroup group = kSpace);
    bool setChar8(int32 index, char8 c);
    bool setChar16(int32 index, char16 c);
    void toLower(int32 index);
    void toUpper(int32 index);
    void toLower();
    void toUpper();

    // Formatting: 8-bit results keep at most 4,094 characters, UTF-16 ones 4,095 units.
    String& printf(const char8* format, ...) __attribute__((format(printf, 2, 3)));
    String& printf(const char16* format, ...);
    String& vprintf(const char8* format, va_list args) __attribute__((format(printf, 2, 0)));
    String& vprintf(const char16* format, va_list args);
    String& printInt64(int64 value);
    String& printFloat(double value, uint32 precision);
    bool incrementTrailingNumber(uint32 width, char16 separator, uint32 minNumber,
                                 bool applyOnlyFormat = false);
    // UTF-16 formatting into a caller buffer: "%s" and "%S" take terminated UTF-16
    // texts, "%c" an 8-bit character. At most maxUnits units (negative: all) and a terminator.
    static void vsnwprintf16(char16* dest, int32 maxUnits, const char16* format, va_list args);
    static void sprintf16(char16* dest, const char16* format, ...);

    // Variants and attribute lists.
    bool fromVariant(const FVariant& variant);
    // The variant points at the text (never null) without owning it.
    void toVariant(FVariant& variant) const;
    void passToVariant(FVariant& variant);
    bool fromAttributes(IAttributes* attributes, const char8* attributeId);
    bool toAttributes(IAttributes* attributes, const char8* attributeId) const;

    String& fromLengthPrefixed(const uint8* bytes);

private:
    void freeBuffer();
    // Replaces the text by count units of the given width; the source may lie in the own buffer.
    void assignUnits(const void* units, int32 count, bool wide);
    // Replaces `removed` units at index by count units of the current width; the
    // buffer is sized exactly. The source may lie in the own buffer. False when
    // the buffer could not grow (nothing changed).
    bool spliceUnits(int32 index, int32 removed, const void* units, int32 count);
    // The width rule for adding UTF-16 text: 8-bit text is converted first.
    bool widenForAdding();
    // Stores one character given in both widths at index, growing the string when needed.
    bool storeCharAt(int32 index, bool isTerminator, char8 byte, char16 unit);
    template <class Char>
    int32 replaceOccurrences(const Char* find, const Char* by, bool all, CompareMode mode);
};

} // namespace Quelmarsh
