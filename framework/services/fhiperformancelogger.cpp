/*
 * Collects timed records from several writers and turns them into log lines on a background
 * thread. createTimeStamper gives a writer its own ring buffer, and the thread moves records from
 * the rings into lines, which also receives directly written text and holds the link to the next
 * logger. The stamper list is shared: adding and removing take the write lock, draining takes the
 * read lock. The rings are drained only once start has been called.
 */
#include "framework/services/fhiperformancelogger.h"

#include "base/fstring.h"
#include "base/hosttime.h"
#include "cm/cmringbuffer.h"
#include "framework/services/ftimestamper.h"
#include "framework/services/ringbufferadapter.h"

#include <cstring>
#include <string>

namespace Quelmarsh
{

using Base::Thread::FReadGuard;
using Base::Thread::FWriteGuard;

namespace
{

constexpr uint32 kStampBytes = sizeof(int64);
constexpr int32 kDeepestIndent = 31;
// Enough marks for the deepest indent.
constexpr const char8* kIndentMarks = ">>>>>>>>>>>>>>>>>>>>>>>>>>>>>>";

// The name with the zeros that lead each run of digits dropped (a run of zeros keeps
// one), so that names equal in natural order by value also compare equal: the base
// library's natural order counts leading zeros when the values are equal.
std::string withoutLeadingZeros(const char8* name)
{
    std::string result;
    for (const char8* at = name; *at;)
    {
        if (*at < '0' || *at > '9')
        {
            result += *at++;
            continue;
        }
        // Skips a zero only while another digit follows: "Bus 007" becomes "Bus 7", "Bus 000"
        // becomes "Bus 0", and the zeros inside "100" stay.
        while (at[0] == '0' && at[1] >= '0' && at[1] <= '9')
            ++at;
        while (*at >= '0' && *at <= '9')
            result += *at++;
    }
    return result;
}

} // namespace

FHiPerfLoggerThread::FHiPerfLoggerThread(ILoggerThreadCallback& callback)
    : FThread("HiPerfLogger"), callback(callback)
{
    priorityLevel = 0;
}

int32 FHiPerfLoggerThread::run()
{
    callback.run();
    return 0;
}

FHiPerformanceLogger::FHiPerformanceLogger(int32 ringSize, int32 underrunThreshold)
    : underrunThreshold(underrunThreshold), ringSize(ringSize)
{
}

FHiPerformanceLogger::~FHiPerformanceLogger()
{
    {
        FWriteGuard guard(lock);
        for (ITimeStamper* stamper : stampers)
            stamper->release();
        stampers.clear();
    }
    // The thread uses this object through the callback reference, so it must have ended before the
    // members go. The list was emptied first, so later passes find no stamper.
    stopRequested.store(true, std::memory_order_release);
    thread.join(-1);
}

IHighPerformanceRingBuffer* FHiPerformanceLogger::defaultRingFactory(int32 size)
{
    return new RingBufferAdapter(new CmRingBuffer(size));
}

bool FHiPerformanceLogger::start()
{
    if (thread.start() != 0) return false;
    while (!running.load(std::memory_order_acquire))
        Base::Thread::sleepMs(1);
    return true;
}

void FHiPerformanceLogger::setRingBufferFactory(RingFactory factory)
{
    ringFactory.store(factory, std::memory_order_release);
}

ITimeStamper* FHiPerformanceLogger::createTimeStamper(const char8* name)
{
    RingFactory factory = ringFactory.load(std::memory_order_acquire);
    if (!factory) return nullptr;
    IHighPerformanceRingBuffer* ring = factory(ringSize);
    if (!ring) return nullptr;
    auto* stamper = new FTimeStamper(name, ring);
    FWriteGuard guard(lock);
    // The list holds the reference made by new and gives it up in removeTimeStamper or the
    // destructor; the caller's pointer is borrowed.
    stampers.push_back(stamper);
    return stamper;
}

void FHiPerformanceLogger::removeTimeStamper(const char8* name)
{
    if (!name) return;
    const std::string wanted = withoutLeadingZeros(name);
    FWriteGuard guard(lock);
    for (auto it = stampers.begin(); it != stampers.end(); ++it)
    {
        const char8* own = (*it)->getName();
        if (own && ConstString::strnatcmp8(withoutLeadingZeros(own).c_str(), wanted.c_str(), true) == 0)
        {
            (*it)->release();
            stampers.erase(it);
            // Leaves at once because the erased iterator must not be advanced; a second stamper of
            // the same name stays.
            return;
        }
    }
}

void FHiPerformanceLogger::setNextLogger(ILogWriter* next, bool replay, bool keepLocal)
{
    lines.setNextLogger(next, replay, keepLocal);
}

void FHiPerformanceLogger::writeLocal(int64 timestamp, const char8* text)
{
    lines.write(timestamp, text);
}

void FHiPerformanceLogger::run()
{
    running.store(true, std::memory_order_release);
    // Sleeps only after a pass that found no record, so a backlog is drained without pauses.
    while (!stopRequested.load(std::memory_order_acquire))
        if (!drainOnce()) Base::Thread::sleepMs(1);
    running.store(false, std::memory_order_release);
}

bool FHiPerformanceLogger::drainOnce()
{
    bool took = false;
    // Held for the whole pass, so that removeTimeStamper cannot release a stamper whose ring or
    // name is in use here.
    FReadGuard guard(lock);
    String line;
    for (ITimeStamper* stamper : stampers)
    {
        IHighPerformanceRingBuffer* ring = stamper->getRingBuffer();
        const char8* name = stamper->getName();
        if (uint32(ring->getFreeSpace()) < uint32(underrunThreshold))
        {
            line.printf("%s\tUNDERRUN\n", name);
            lines.write(int64(getHostTimeNanos()), line.text8());
            ring->reset();
        }
        uint32 size = 0;
        // Takes at most one record per stamper in a pass, so a busy ring cannot hold up the
        // others.
        const auto* record = static_cast<const uint8*>(ring->readRecord(size));
        if (!record) continue;
        took = true;

        int64 stamp = 0;
        std::memcpy(&stamp, record, kStampBytes);
        const int32 indent = stamper->getIndent();
        // An indent of 3 gives two marks and a tab; one below 2 or above 31 gives neither.
        const int32 marks = indent >= 2 && indent <= kDeepestIndent ? indent - 1 : 0;
        const char8* tab = marks ? "\t" : "";
        // A record of 13 bytes is an 8-byte stamp and 5 bytes of text.
        if (size <= kStampBytes)
            line.printf("%.*s%s%s\n", marks, kIndentMarks, tab, name);
        else // the text never reads past the record, terminated or not
            line.printf("%.*s%s%s\t%.*s\n", marks, kIndentMarks, tab, name, int(size - kStampBytes),
                        reinterpret_cast<const char8*>(record + kStampBytes));
        lines.write(stamp, line.text8());
        // Comes after the text was copied into line, since record is still read until then.
        ring->checkRead(int32(size));
    }
    return took;
}

} // namespace Quelmarsh
