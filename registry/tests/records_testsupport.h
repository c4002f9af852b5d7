/*
 * Builds registry records with preset fields, so that a test spells out only the values it is
 * about. The builders return the sole reference to a new record, and RunningDocument joins a
 * document and its group for tests that go through the document's support object.
 */
#pragma once

#include "base/iptr.h"
#include "registry/records/records.h"

#include <utility>

namespace Quelmarsh::ServiceRegistry::Testing
{

// New records, held by the caller alone.
template <class T>
IPtr<T> make()
{
    return owned(new T());
}

inline IPtr<ServiceRecord> service(const char* name, const char* url = "")
{
    IPtr<ServiceRecord> record = make<ServiceRecord>();
    record->name = name;
    record->version = "1_0_0";
    record->url = url;
    return record;
}

inline IPtr<ClientRecord> client(const char* processId)
{
    IPtr<ClientRecord> record = make<ClientRecord>();
    record->name = "Host";
    record->processId = processId;
    return record;
}

inline IPtr<ProcessRecord> process(const char* processId)
{
    IPtr<ProcessRecord> record = make<ProcessRecord>();
    record->name = "zentrome";
    record->processId = processId;
    return record;
}

// A processes document holding an empty processes group (which takes id 1).
struct RunningDocument
{
    // The group is attached before any test code runs, so it takes the first id and records added
    // later are numbered after it.
    RunningDocument() : document(make<ProcessesDocument>()), processes(make<Processes>())
    {
        document->setProcesses(processes.get());
    }
    DTK::DocumentSupport<Object>& map() { return document->support(); }

    IPtr<ProcessesDocument> document;
    IPtr<Processes> processes;
};

} // namespace Quelmarsh::ServiceRegistry::Testing
