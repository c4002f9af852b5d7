#pragma once

#include "framework/services/ilogwriter.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::Testing
{

// An ILogWriter that keeps every line it is given with its stamp, shared by the tests
// of every layer that logs. Tests hold it on the stack: its count only counts, it
// never deletes itself.
class LineRecorder final : public ILogWriter
{
public:
    struct Line
    {
        int64 stamp;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == ILogWriter::iid || interfaceId == FUnknown::iid)
        {
            addRef();
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }

    void write(int64 timestamp, const char8* text) override
    {
        std::lock_guard lock(mutex);
        lines.push_back({timestamp, text});
        stamps.push_back(timestamp);
        if (onWrite) onWrite(text);
    }
    void writeWide(int64 timestamp, const char16* text) override
    {
        std::lock_guard lock(mutex);
        wideLines.push_back({timestamp, std::u16string(text)});
    }
    void setNextLogger(ILogWriter*, bool, bool) override {}

    std::vector<Line> takeLines()
    {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }
    // Every stamp written so far, taken lines included.
    std::vector<int64> writtenStamps()
    {
        std::lock_guard lock(mutex);
        return stamps;
    }
    std::vector<std::string> takeTexts()
    {
        std::vector<std::string> texts;
        for (auto& line : takeLines())
            texts.push_back(std::move(line.text));
        return texts;
    }

    std::atomic<uint32> references{1};
    std::function<void(const char8*)> onWrite;
    std::vector<std::pair<int64, std::u16string>> wideLines;

private:
    std::recursive_mutex mutex;
    std::vector<Line> lines;
    std::vector<int64> stamps;
};

} // namespace Quelmarsh::Testing
