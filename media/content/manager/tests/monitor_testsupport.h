#pragma once

#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/services/testing/linerecorder.h"
#include "media/content/manager/monitorenvironment.h"
#include "media/content/manager/qyxsoundmonitorimp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace Quelmarsh::QmMedia::Testing
{

using namespace Quelmarsh::Testing;

// A service phase and a clock that the test sets; read from any thread.
class FakeEnvironment final : public IMonitorEnvironment
{
public:
    bool isTerminating() override { return terminating; }
    bool isFactorySetupDone() override { return setupDone; }
    FS::TimePoint now() override { return FS::TimePoint(std::chrono::microseconds(micros.load())); }

    void advance(int64 milliseconds) { micros += milliseconds * 1000; }

    std::atomic<bool> terminating{false};
    std::atomic<bool> setupDone{true};
    std::atomic<int64> micros{1'700'000'000'000'000};
};

// Archives in a temporary folder whose modification times the test sets, and a
// monitor of its own over a fake environment.
class MonitorTest : public ::testing::Test
{
protected:
    static constexpr int64 kBaseSeconds = 1'600'000'000;

    // A file with the base time (plus offset seconds); answers its path.
    std::string makeArchive(const std::string& name, int64 offset = 0)
    {
        const std::string path = folder / name;
        writeFile(path, "archive");
        setTime(path, offset);
        return path;
    }

    static void setTime(const std::string& path, int64 offset)
    {
        const timespec times[2] = {{kBaseSeconds + offset, 0}, {kBaseSeconds + offset, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    void watch(const std::string& path, QyxSoundMonitor::Action action)
    {
        auto native = nativePath(path);
        monitor.watch(native->asInterface(), std::move(action));
    }

    // One call of the health thread, the given milliseconds after the last.
    void checkAfter(int64 milliseconds)
    {
        environment.advance(milliseconds);
        monitor.checkQyxsounds(&log);
    }

    // The check that notices, then ten more a second apart: answers the lines.
    std::vector<std::string> settle()
    {
        for (int check = 0; check < 11; ++check)
            checkAfter(check == 0 ? QyxSoundMonitorImp::kNormalInterval : 1000);
        return log.takeTexts();
    }

    static std::string noticed(const std::string& path)
    {
        return "QyxSoundMonitorImp::checkQyxsounds noticed update of '" + path + "'\n";
    }
    static std::string triggered(const std::string& path)
    {
        return "QyxSoundMonitorImp::checkQyxsounds trigger update for '" + path + "'\n";
    }
    static std::string failed(const std::string& path)
    {
        return "QyxSoundMonitorImp::checkQyxsounds fails on checking '" + path + "'\n";
    }

    TemporaryFolder folder;
    FakeEnvironment environment;
    LineRecorder log;
    QyxSoundMonitorImp monitor{environment};
};

} // namespace Quelmarsh::QmMedia::Testing
