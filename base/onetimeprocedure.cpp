/*
 * Collects start-up and shut-down records in two lists sorted by priority, created on first
 * registration. runInit works through the start-up list up to a limit and can be called again for
 * later stages. runTerm runs the other list, provided runInit was called before. The lists only
 * point to the records, so freeing a list leaves its records alone.
 */
#include "base/onetimeprocedure.h"

#include "base/tarray.h"

namespace Quelmarsh
{

namespace
{

using ProcedureList = TOrderedArray<OneTimeProcedureSorter>;

// Plain pointers: zero before any registration runs at static initialisation.
ProcedureList* startupList = nullptr;
ProcedureList* shutdownList = nullptr;
bool startupRan = false;
OneTimeProcedure::Filter procedureFilter = nullptr;

bool accepted(const OneTimeProcedure& record)
{
    return !procedureFilter || procedureFilter(record);
}

void freeList(ProcedureList*& list)
{
    delete list;
    list = nullptr;
}

} // namespace

OneTimeProcedure::OneTimeProcedure(bool startup, Procedure procedure, const char8* name, int32 priority)
    : name(name), priority(static_cast<uint32>(priority)), procedure(procedure)
{
    ProcedureList*& list = startup ? startupList : shutdownList;
    if (!list) list = new ProcedureList;
    list->add(OneTimeProcedureSorter{this});
}

bool OneTimeProcedure::runInit(uint32 priorityLimit)
{
    // Set even when no procedure is registered or one fails, since runTerm runs nothing without
    // it.
    startupRan = true;
    if (!startupList) return true;
    bool result = true;
    for (int32 i = 0; i < startupList->total(); ++i)
    {
        const OneTimeProcedure& record = *startupList->at(i).record;
        if (record.priority > priorityLimit)
        {
            // Everything before this record is done and is dropped, so the next call starts here.
            // With priorities 1, 5, 9 and limit 5, two entries go and 9 stays.
            for (int32 ran = 0; ran < i; ++ran)
                startupList->removeAt(0);
            return true;
        }
        // A record the filter rejects is passed over without counting as a failure, and is not
        // offered again in a later stage.
        if (accepted(record) && !record.procedure())
        {
            result = false;
            break;
        }
    }
    freeList(startupList);
    return result;
}

bool OneTimeProcedure::runTerm()
{
    if (!shutdownList) return true;
    if (startupRan)
    {
        for (int32 i = 0; i < shutdownList->total(); ++i)
        {
            const OneTimeProcedure& record = *shutdownList->at(i).record;
            if (accepted(record)) record.procedure();
        }
    }
    freeList(shutdownList);
    return true;
}

void OneTimeProcedure::reset()
{
    freeList(startupList);
    freeList(shutdownList);
}

void OneTimeProcedure::setFilter(Filter filter)
{
    procedureFilter = filter;
}

} // namespace Quelmarsh
