#pragma once

#include "base/iptr.h"
#include "core/string.h"
#include "core/stringview.h"
#include "registry/context/iappcontext.h"
#include "registry/records/records.h"

// The registry's two documents as the procedures use them. Loads open the file through
// the current application context; saves write a new file and rename it over the old.
// Every load of the running document takes its lock file first (unless the access holds
// it already), and keeps it until the document is saved or the procedure ends: two
// processes never interleave a load and a save of it.
namespace Quelmarsh::ServiceRegistry::Util
{

// The services document of "Services.xml", or null when the file cannot be opened,
// does not parse or holds something else.
IPtr<ServicesDocument> readRegistryDocument(const AccessContext& access);
// As readRegistryDocument, with a new document in place of null.
IPtr<ServicesDocument> loadServicesDocument(const AccessContext& access);
IPtr<ServicesDocument> newServicesDocument();
bool saveServicesDocument(const ServicesDocument& document, AccessContext& access);

// Null when the lock cannot be taken (logged) or the file cannot be opened or read. A
// file that does not parse gives a new document (logged unless the file is empty).
// With holdStream the opened stream goes into heldStream.
IPtr<ProcessesDocument> loadRunningDocument(AccessContext& access);
IPtr<ProcessesDocument> newProcessesDocument();
// Saves and then lets the lock go, saved or not.
bool saveRunningDocument(const ProcessesDocument& document, AccessContext& access);

// The user's services document (read only, logging to registryLogWriter), else the machine's.
IPtr<ServicesDocument> openServicesDocumentForClient();

// First matches in group order, or null.
ServiceRecord* findServiceRecord(const ServicesDocument& document, Core::StringView name,
                                 Core::StringView version);
ProcessRecord* findProcessRecord(const ProcessesDocument& document, const ServiceRecord& service);
ProcessRecord* findOwnProcessRecord(const ProcessesDocument& document, const ServiceRecord& service,
                                    int64 processId);

// A new record of the service with no clients and an empty clients group, appended.
ProcessRecord* addProcessRecord(ProcessesDocument& document, const ServiceRecord& service);
// The record's clients group, made first when it has none.
Clients& clientsOf(ProcessRecord& record);

// Decimal text after leading white space; 0 when it is not a number.
int64 parseProcessId(Core::StringView text);

// Takes this very entry (not an equal one) out of its group.
template <class T, class Root>
void removeEntry(DTK::Group<T, Root>& group, const T* entry)
{
    for (uint32 index = 0; index < group.count(); ++index)
        if (group.items()[index] == entry)
        {
            group.takeAt(index);
            return;
        }
}

} // namespace Quelmarsh::ServiceRegistry::Util
