#pragma once

#include "base/fstring.h"
#include "base/ftypes.h"
#include "framework/services/intvalue.h"

namespace Quelmarsh
{

class CmTime;

// Conversions between numbers and the texts a user reads and types: audio
// properties, sizes, dates, durations, clock times, versions and decimals.
//
// Unit words ("Bytes", "KB", "second", "Mono", ...) are translatable literals and
// only ever arguments of fixed formats; the numbers are always printed and read the
// same way, whatever the process locale. Results are UTF-16 unless a function says
// otherwise. No function fails loudly: parsers answer false and leave their output
// as documented. The class-level functions need no instance.
//
// An instance is an observable integer that remembers which kind of quantity it
// holds. It answers the class record of its base, "UIntValue", so that stored
// values read back as plain integer values; its text form stays the integer one.
class UFormatedValue : public Binding::IntValue
{
public:
    QM_DECLARE_CLASS(UFormatedValue, Binding::IntValue)

    // The kind of quantity a number holds (the unit of the stored number).
    enum Kind : int32
    {
        kPlain = -1,
        kSampleRate = 0, // Hz
        kChannels = 1,
        kBitDepth = 2, // bits per sample
        kBitRate = 3,  // bits per second
        kSize = 4,     // bytes
        kDateTime = 5, // CmTime seconds
        kDuration = 6, // seconds
        kHex = 7,
    };

    // The value starts at the minimum. Dates and times (kDateTime) take the whole
    // int32 range whatever the range given.
    UFormatedValue(int32 kind, int32 minimum, int32 maximum);

    // Copies value, range and kind.
    UFormatedValue* clone() const override { return new UFormatedValue(*this); }
    // A date and time reads a locale time of day onto the current value (unchanged
    // when the text does not read); other kinds read as integer values do.
    void fromString(const char16* text) override;

    int32 getFormatKind() const { return kind; }
    // The display text of the current value.
    String& formatValue(String& out) const { return format(out, getValue(), kind); }
    void setFromTime(const CmTime& time);
    // Only a date and time fills the time (with the current value); false otherwise.
    bool getTime(CmTime& time) const;

    // The display text of a value of that kind; any other kind leaves out alone.
    static String& format(String& out, int64 value, int32 kind);
    // "Mono", "Stereo" or "<n> Channels".
    static String& formatChannels(String& out, int32 count);
    // Bytes up to 1024, then KB, MB, GB and TB with two decimals; it divides only
    // while the number is above 1024, so 1048576 bytes read "1024.00 KB".
    static String& formatSize(String& out, double bytes);
    // The locale's short date, a blank, the locale's medium time.
    static String& formatDateTime(String& out, int32 seconds);
    // "1 hour 2 minutes 5 seconds"; with dropSmaller days hide minutes and seconds
    // and hours hide seconds. Up to 60 seconds always reads in seconds.
    static String& formatDuration(String& out, uint32 seconds, bool dropSmaller);
    // "1:02:05", "2:05" or "5", zero-padded when asked; unitStyle 0 adds nothing,
    // 2 the unit word of the largest part, any other its letter ("h", "m", "s").
    static String& formatClock(String& out, uint32 seconds, bool padded, int32 unitStyle);
    // Always hours, minutes and seconds.
    static String& formatHMS(String& out, uint32 seconds, bool padded);
    // With a precision below 0: two decimals less trailing zeros ("2.", "2.5").
    // A value that rounds to zero never prints a minus sign.
    static String& formatFloat(String& out, int32 precision, double value);
    // "1.2.3", 8-bit.
    static String& formatVersion(String& out, int32 major, int32 minor, int32 patch);
    // "(1|2|3|4)", 8-bit.
    static String& formatQuadruple(String& out, int32 a, int32 b, int32 c, int32 d);

    // Reads a text of that kind back; hexadecimal texts and unknown kinds cannot be
    // read (false). Plain numbers are found by scanning forward ("abc42" reads 42).
    static bool parse(const ConstString& text, int64& out, int32 kind);
    // "1.5 kb", "2M", "300": a K, M or G anywhere sets the factor. The number is read
    // with a point only: "1,5 KB" reads 1 KB. False (out untouched) without a number.
    static bool parseSize(const ConstString& text, int64& out);
    // A locale date, optionally a blank and a locale time of day.
    static bool parseDateTime(const ConstString& text, int64& out);
    // The last comma counts as the decimal point; false for no number or NaN.
    static bool parseDouble(const char16* text, double& out);
    static void decimalCommaToPoint(String& text);
    // Answers the number of dot-separated parts (-1 for none) and fills up to three
    // of them; the outputs start at 0.
    static int32 parseVersion(const ConstString& text, int32& major, int32& minor, int32& patch);
    // "3.6" reads 3.6 and "1.2.34" 1.234; a minor above 9 or a patch above 99 fails,
    // leaving out at the value reached before that part.
    static bool versionToFloat(const ConstString& text, float& out);

    // "x" becomes "x Copy", then "x Copy 2", "x Copy 3" (in the user's language).
    static void appendCopySuffix(String& text);
    // The character classes of the expression texts (see cm/charclass.h).
    static int32 classifyChar(uint32 c);

protected:
    UFormatedValue(const UFormatedValue& other) = default;

private:
    int32 kind;
};

} // namespace Quelmarsh
