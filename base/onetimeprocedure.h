#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// A start-up or shut-down procedure registered at static initialisation:
//     static OneTimeProcedure setup(true, &registerTypes, "Types", 0);
// The application runs the start-up procedures in ascending priority (equal priorities
// in registration order), possibly in stages, and the shut-down procedures once at the end.
// The lists are used from one thread at start-up and shut-down and take no lock.
class OneTimeProcedure
{
public:
    using Procedure = bool (*)(); // true: success
    using Filter = bool (*)(const OneTimeProcedure& record);

    // The record must live until its list is run or reset.
    OneTimeProcedure(bool startup, Procedure procedure, const char8* name, int32 priority);
    OneTimeProcedure(const OneTimeProcedure&) = delete;
    OneTimeProcedure& operator=(const OneTimeProcedure&) = delete;

    // Runs the start-up procedures with priorities up to the limit and keeps the rest
    // for a later call. False when one failed: the walk stops and the list is dropped.
    static bool runInit(uint32 priorityLimit);
    // Runs the shut-down procedures, only when start-up procedures ran; frees the list.
    static bool runTerm();
    // Frees both lists without running anything.
    static void reset();
    // With a filter set, a procedure runs only when the filter accepts its record.
    static void setFilter(Filter filter);

    const char8* const name;
    const uint32 priority; // compared as unsigned
    const Procedure procedure;
};

// Orders the records of a list by priority.
struct OneTimeProcedureSorter
{
    OneTimeProcedure* record = nullptr;

    bool operator<(const OneTimeProcedureSorter& other) const
    {
        return record->priority < other.record->priority;
    }
    bool operator==(const OneTimeProcedureSorter& other) const { return record == other.record; }
};

} // namespace Quelmarsh
