#pragma once

#include "rex/sharedlib/rexshared.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Quelmarsh::RexShared
{

// What the library keeps process-wide: whether it is initialised, the loops it made,
// the call journal and the failures planned for it. One lock guards all of it.
class LibraryState
{
public:
    static LibraryState& instance();

    // Records the call "name(arguments)" and tells whether it may go on: kRexOk, or
    // the failure it answers at once (planned, or not initialised when it must be).
    RexResult admit(const char* name, const std::string& arguments, bool needsInitialisation = true);
    // The same for a call on a loop, which fails too when the library made no such loop.
    RexResult admitOn(RexHandle loop, const char* name, const std::string& arguments);

    // Switches between initialised and not; false when already in that state.
    bool setInitialised(bool initialised);
    void addLoop(RexHandle loop);
    // False when the library made no such loop (or it is gone).
    bool removeLoop(RexHandle loop);

    int32_t readJournal(char* text, int32_t size);
    void clearJournal();
    bool planFailure(const char* name);

private:
    RexResult admitLocked(const char* name, const std::string& arguments, bool needsInitialisation);

    static constexpr size_t kJournalLines = 65536;

    std::mutex lock;
    bool initialised = false;
    std::unordered_set<RexHandle> loops;
    std::deque<std::string> journal;
    std::vector<std::string> plannedFailures;
};

} // namespace Quelmarsh::RexShared
