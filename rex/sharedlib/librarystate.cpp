/*
 * Records each exported call and decides whether it may go on, from state that the whole process
 * shares. A call passes through admit or admitOn, which write the journal line, then use up a
 * planned failure, then check initialisation and, for admitOn, the loop. The public methods that
 * touch the state take the lock themselves, so admitLocked must be called with it held.
 */
#include "rex/sharedlib/librarystate.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace Quelmarsh::RexShared
{

namespace
{

// planFailure accepts only these names, and they must match the names passed to admit letter for
// letter, or a planned failure would never strike.
constexpr const char* kCallNames[] = {
    "REXInitializeDLL", "REXUninitializeDLL", "REXCreate",       "REXDelete",      "REXGetInfo",
    "REXGetSliceInfo",  "REXRenderSlice",     "REXStartPreview", "REXStopPreview", "REXRenderPreviewBatch",
};

} // namespace

LibraryState& LibraryState::instance()
{
    static LibraryState state;
    return state;
}

RexResult LibraryState::admit(const char* name, const std::string& arguments, bool needsInitialisation)
{
    std::lock_guard guard(lock);
    return admitLocked(name, arguments, needsInitialisation);
}

RexResult LibraryState::admitOn(RexHandle loop, const char* name, const std::string& arguments)
{
    // The lock is held once for both steps; calling admit here would lock the same std::mutex
    // twice, which is undefined.
    std::lock_guard guard(lock);
    const RexResult result = admitLocked(name, arguments, true);
    if (result != kRexOk) return result;
    return loops.contains(loop) ? kRexOk : kRexInvalidArgument;
}

RexResult LibraryState::admitLocked(const char* name, const std::string& arguments, bool needsInitialisation)
{
    if (journal.size() == kJournalLines) journal.pop_front();
    journal.push_back(std::string(name) + "(" + arguments + ")");

    // A planned failure wins over a missing initialisation. One entry is erased at a time, so a
    // name planned twice fails the next two calls.
    const auto planned = std::find(plannedFailures.begin(), plannedFailures.end(), name);
    if (planned != plannedFailures.end())
    {
        plannedFailures.erase(planned);
        return kRexInjectedFailure;
    }
    if (needsInitialisation && !initialised) return kRexNotInitialized;
    return kRexOk;
}

bool LibraryState::setInitialised(bool value)
{
    std::lock_guard guard(lock);
    if (initialised == value) return false;
    initialised = value;
    return true;
}

void LibraryState::addLoop(RexHandle loop)
{
    std::lock_guard guard(lock);
    loops.insert(loop);
}

bool LibraryState::removeLoop(RexHandle loop)
{
    std::lock_guard guard(lock);
    return loops.erase(loop) == 1;
}

int32_t LibraryState::readJournal(char* text, int32_t size)
{
    std::string all;
    {
        std::lock_guard guard(lock);
        for (const std::string& line : journal)
            all += line + "\n";
    }
    if (text && size > 0)
    {
        // One byte stays free for the zero: a size of 8 copies at most 7 bytes.
        const size_t copied = std::min(all.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, all.data(), copied);
        text[copied] = 0;
    }
    return static_cast<int32_t>(std::min<size_t>(all.size(), INT32_MAX));
}

void LibraryState::clearJournal()
{
    std::lock_guard guard(lock);
    journal.clear();
    plannedFailures.clear();
}

bool LibraryState::planFailure(const char* name)
{
    if (!name) return false;
    const auto known = std::find_if(std::begin(kCallNames), std::end(kCallNames),
                                    [name](const char* call) { return std::strcmp(call, name) == 0; });
    if (known == std::end(kCallNames)) return false;
    std::lock_guard guard(lock);
    plannedFailures.emplace_back(name);
    return true;
}

} // namespace Quelmarsh::RexShared
