#pragma once

#include "base/itime.h"
#include "cm/cmdate.h"

namespace Quelmarsh
{

class String;

// A point in time as an unsigned count of seconds of local standard time since
// 1 January 1901 00:00 (day number 2415386), covering 1901 to early 2037; values
// below one day are times of day without a date. Wall-clock readings add the system
// time zone's daylight-saving shift where the zone applies it to the instant the
// value names. Also offered as ITime. Equal, ordered and hashed by its seconds; the
// binary archive holds them as an unsigned 32-bit value.
class CmTime : public CmObject, public ITime
{
public:
    QM_DECLARE_CM_CLASS(CmTime, CmObject)

    static constexpr uint32 kEpochJulian = 2415386;
    static constexpr uint32 kSecondsPerDay = 86400;

    // Tag of the constructor that reads another time as local wall-clock seconds.
    enum LocalWallClock
    {
        kLocalWallClock
    };

    CmTime() = default;
    // A time of day, without daylight-saving correction.
    CmTime(int32 hour, int32 minute, int32 second);
    // The wall time on that date; with correctForDaylightSaving the shift is taken
    // off where daylight saving applies, so that the value is standard time.
    CmTime(const CmDate& date, int32 hour, int32 minute, int32 second, bool correctForDaylightSaving = true);
    // The date at the wall-clock hour, minute and second of a time of day, corrected.
    CmTime(const CmDate& date, const CmTime& timeOfDay);
    // The other's seconds plus the daylight-saving shift that applies to it.
    CmTime(const CmTime& other, LocalWallClock);
    CmTime(const CmTime& other) : CmObject(), ITime(), secondCount(other.secondCount) {}
    CmTime& operator=(const CmTime& other)
    {
        secondCount = other.secondCount;
        return *this;
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool isEqual(const CmObject* other) const override;
    int32 compare(const CmObject* other) const override;
    int32 hash(uint32 bucketCount) const override;
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    // The seconds under "Seconds"; restoring needs them.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    CmTime* clone() const override { return new CmTime(*this); }

    // The interface's operations: local wall-clock time, daylight saving included.
    tresult getHour(int32& hour) override;
    tresult getMinute(int32& minute) override;
    tresult getSecond(int32& second) override;
    // Becomes the local time of day now (below one day).
    tresult setToCurrentTimeOfDay() override;
    tresult getDate(FUnknown* date) override;

    uint32 seconds() const { return secondCount; }
    // Of the stored seconds within their day, without daylight saving.
    int32 rawHour() const { return static_cast<int32>(secondCount % kSecondsPerDay / 3600); }
    int32 rawMinute() const { return static_cast<int32>(secondCount % 3600 / 60); }
    int32 rawSecond() const { return static_cast<int32>(secondCount % 60); }
    bool isDaylightSavingTime() const { return daylightShift() != 0; }
    // The local date, daylight saving included.
    CmDate getDate() const;
    // The time in the user's locale: style 0 short, 1 medium, 2 long, 3 full (others
    // clamped to that range); a time of day is shown on today's date. Always true.
    bool getText(String& out, int32 style) const;
    // Reads a time in the locale's full, long, medium or short style, the first that
    // reads; a text without a date gives a time of day. False (and unchanged) otherwise.
    bool fromLocaleString(const char16* text);
    // The seconds as an elapsed time ("1 hour 2 minutes"); a non-zero style leaves
    // out the smaller parts. The first form replaces out, the second appends to it.
    void durationText(String& out, int32 style) const;
    void appendDurationText(String& out, int32 style) const;

    // "Sun, 06 Nov 1994 08:49:37 GMT" of the date and the time's seconds within their
    // day; nothing is converted, the caller passes GMT values. Always true.
    static bool toGMTString(const CmDate& date, const CmTime& time, String& out);

    // The ITime class id creates a time with 0 seconds through the class factory.
    static MetaClass timeInterfaceRecord;

private:
    // The seconds daylight saving adds at this value, 0 where it does not apply.
    int32 daylightShift() const;
    // Seconds within the local wall-clock day.
    uint32 wallSecondsOfDay() const;
    void setWallTime(const CmDate& date, int32 hour, int32 minute, int32 second, bool correct);

    uint32 secondCount = 0;
};

} // namespace Quelmarsh
