/*
 * Lets eight threads ask for the same singleton at once and checks that one object is constructed,
 * that its initialiser runs once, and that no caller sees it half prepared. Atomic counters record
 * constructions and initialiser runs.
 */
#include "core/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

std::atomic<int> constructions{0};
std::atomic<int> initialisations{0};

class Counted
{
public:
    int initialisedWith = 0;

private:
    // The constructor is private, so objects come from the singleton and the counter reflects its
    // work alone.
    friend class Singleton<Counted>;
    Counted() { ++constructions; }
};

void initialise(Counted& object)
{
    ++initialisations;
    object.initialisedWith = constructions.load();
}

void ignoredInitialiser(Counted& object)
{
    object.initialisedWith = -1;
}

TEST(Singleton, ConcurrentFirstRequestsMakeOneObjectAndInitialiseItOnce)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(kThreads, nullptr);
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Holds the threads back until all have been started, which makes their first
                // requests likely to collide.
                while (!go.load())
                    std::this_thread::yield();
                Counted& object = Singleton<Counted>::instance(&initialise);
                // Every caller sees the initialiser's work.
                EXPECT_EQ(1, object.initialisedWith);
                // Each thread writes its own element, so no lock is needed; the vector is read
                // after the joins.
                seen[i] = &object;
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(1, constructions.load());
    EXPECT_EQ(1, initialisations.load());
    for (Counted* object : seen)
        EXPECT_EQ(seen.front(), object);

    // A later request's initialiser does not run.
    EXPECT_EQ(1, Singleton<Counted>::instance(&ignoredInitialiser).initialisedWith);
    EXPECT_EQ(seen.front(), &Singleton<Counted>::instance());
}

} // namespace
} // namespace Quelmarsh::Core
