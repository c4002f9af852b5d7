#include "core/locator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

struct ICounter
{
    virtual ~ICounter() = default;
    virtual int next() = 0;
};

struct Counter final : ICounter
{
    int next() override { return ++value; }
    std::atomic<int> value{0};
};

} // namespace

template <>
struct DefaultBinding<ICounter>
{
    using Default = Counter;
};

namespace
{

// Threads asking for a default-made component at the same moment must all get the
// one instance, and none of them may lose it to another thread's installation. The
// first request happens once per process, so the case runs in a fresh one.
TEST(LocatorDefaultDeathTest, ConcurrentFirstRequestsShareOneLiveInstance)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        constexpr int kThreads = 8;
        std::atomic<bool> go{false};
        std::vector<ICounter*> seen(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&, i]
                {
                    while (!go.load())
                        std::this_thread::yield();
                    ICounter& counter = getComponent<ICounter>();
                    counter.next(); // a freed instance shows up under AddressSanitizer
                    seen[i] = &counter;
                });
        go = true;
        for (auto& t : threads)
            t.join();
        for (ICounter* counter : seen)
            if (counter != seen[0])
            {
                std::fprintf(stderr, "failed: threads saw different instances\n");
                std::_Exit(1);
            }
        const int count = getComponent<ICounter>().next();
        if (count != kThreads + 1)
        {
            std::fprintf(stderr, "failed: the shared instance counted %d\n", count);
            std::_Exit(1);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh::Core
