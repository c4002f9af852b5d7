/*
 * Reads, creates, searches and saves the registry's two XML documents. Opened streams pass through
 * readRoot and rootAs, so a parse failure, an empty file and a root of another type all arrive as
 * null, and each loader decides what null turns into. Saves hand writeTree to
 * DocumentFiles::replace as the function that fills the new file. For the running document,
 * loadRunningDocument takes access.runningLock and saveRunningDocument releases it, so a caller
 * that loads without saving has to release it itself. The find functions return pointers into the
 * document they are given, which must outlive them.
 */
#include "registry/procedures/documents.h"

#include "framework/services/logentry.h"
#include "registry/context/documentfiles.h"
#include "registry/procedures/procedures.h"
#include "registry/stk/xml/archive.h"
#include "registry/xml/xmlformat.h"

#include <cctype>
#include <charconv>

namespace Quelmarsh::ServiceRegistry::Util
{
namespace
{

using Archive = STK::XML::Archive<XML>;

// The root read from the stream, or null when it holds no document.
IPtr<Object> readRoot(const IPtr<IBStream>& stream)
{
    // Whatever the archive throws becomes null here, so the loaders have one kind of parse failure
    // to handle.
    try
    {
        IPtr<Archive> archive = owned(new Archive(stream));
        return STK::loadDocument(*archive);
    }
    catch (...)
    {
        return {};
    }
}

template <class Document>
IPtr<Document> rootAs(const IPtr<Object>& root)
{
    // The cast gives null for a root of another class as well as for a null root, so no check is
    // needed before it.
    return IPtr<Document>(dynamic_cast<Document*>(root.get()));
}

bool isEmpty(IBStream& stream)
{
    // Starts at 0, so a seek that reports no position makes the file count as empty.
    int64 size = 0;
    stream.seek(0, IBStream::kSeekEnd, &size);
    // Rewinds, since the caller may keep this stream in heldStream after the test.
    stream.seek(0, IBStream::kSeekSet);
    return size == 0;
}

bool writeTree(const Object& document, IBStream& stream)
{
    IPtr<Archive> archive = owned(new Archive(IPtr<IBStream>(&stream)));
    return archive->writeTree(document);
}

} // namespace

IPtr<ServicesDocument> readRegistryDocument(const AccessContext& access)
{
    const IPtr<IBStream> stream = appContext->openServicesDocument(access);
    if (!stream) return {};
    return rootAs<ServicesDocument>(readRoot(stream));
}

IPtr<ServicesDocument> loadServicesDocument(const AccessContext& access)
{
    IPtr<ServicesDocument> document = readRegistryDocument(access);
    return document ? document : newServicesDocument();
}

IPtr<ServicesDocument> newServicesDocument()
{
    IPtr<ServicesDocument> document = owned(new ServicesDocument());
    document->setServices(owned(new Services()).get());
    return document;
}

bool saveServicesDocument(const ServicesDocument& document, AccessContext& access)
{
    return DocumentFiles::replace(DocumentFiles::kServicesName, access,
                                  [&](IBStream& stream) { return writeTree(document, stream); });
}

IPtr<ProcessesDocument> loadRunningDocument(AccessContext& access)
{
    // The held() test comes first so that a procedure already owning the lock does not try to take
    // it again.
    if (!access.runningLock.held() && !DocumentFiles::lock(DocumentFiles::kRunningName, access)) return {};
    IPtr<IBStream> stream = appContext->openRunningDocument(access);
    if (!stream)
    {
        // Null leaves the caller nothing to save, and the save is what normally releases the lock.
        // This also drops a lock that was already held on entry.
        access.runningLock.release();
        return {};
    }
    IPtr<ProcessesDocument> document = rootAs<ProcessesDocument>(readRoot(stream));
    if (!document)
    {
        if (!isEmpty(*stream))
            logPrintf(access.logWriter,
                      "ServicesRunning.xml is unreadable and is replaced by an empty document\n");
        document = newProcessesDocument();
    }
    // Sharing the pointer keeps the stream open after this function returns.
    if (access.holdStream) access.heldStream = stream;
    return document;
}

IPtr<ProcessesDocument> newProcessesDocument()
{
    IPtr<ProcessesDocument> document = owned(new ProcessesDocument());
    document->setProcesses(owned(new Processes()).get());
    return document;
}

bool saveRunningDocument(const ProcessesDocument& document, AccessContext& access)
{
    // The lock has to cover the whole replacement, so the result is stored first and returned
    // after the release.
    const bool saved = DocumentFiles::replace(DocumentFiles::kRunningName, access,
                                              [&](IBStream& stream) { return writeTree(document, stream); });
    access.runningLock.release();
    return saved;
}

IPtr<ServicesDocument> openServicesDocumentForClient()
{
    AccessContext access;
    access.scope = kUserScope;
    access.logWriter = registryLogWriter;
    access.readOnly = true;
    // The machine's document stands in only for a user document that is missing or unreadable. A
    // user document that loads is returned even if it lacks the service sought.
    if (IPtr<ServicesDocument> document = readRegistryDocument(access)) return document;
    access.scope = kMachineScope;
    return readRegistryDocument(access);
}

ServiceRecord* findServiceRecord(const ServicesDocument& document, Core::StringView name,
                                 Core::StringView version)
{
    if (!document.services) return nullptr;
    for (ServiceRecord* record : document.services->items())
        if (record && record->name == name && record->version == version) return record;
    return nullptr;
}

ProcessRecord* findProcessRecord(const ProcessesDocument& document, const ServiceRecord& service)
{
    if (!document.processes) return nullptr;
    for (ProcessRecord* record : document.processes->items())
        if (record && record->name == service.name && record->version == service.version) return record;
    return nullptr;
}

// Compares the id as a number, so a recorded " 42" or "+42" is found for 42, while another
// process's record of the same service is passed over.
ProcessRecord* findOwnProcessRecord(const ProcessesDocument& document, const ServiceRecord& service,
                                    int64 processId)
{
    if (!document.processes) return nullptr;
    for (ProcessRecord* record : document.processes->items())
        if (record && record->name == service.name && record->version == service.version &&
            parseProcessId(record->processId) == processId)
            return record;
    return nullptr;
}

// The group keeps the record alive once it is added, so the plain pointer stays valid after the
// local owner ends. processId is left for the caller to fill in before saving.
ProcessRecord* addProcessRecord(ProcessesDocument& document, const ServiceRecord& service)
{
    if (!document.processes) document.setProcesses(owned(new Processes()).get());
    IPtr<ProcessRecord> record = owned(new ProcessRecord());
    record->name = service.name;
    record->version = service.version;
    record->numClients = 0;
    record->setClients(owned(new Clients()).get());
    document.processes->add(record.get());
    return record.get();
}

Clients& clientsOf(ProcessRecord& record)
{
    if (!record.clients) record.setClients(owned(new Clients()).get());
    return *record.clients;
}

// Skips white space and one plus sign, which from_chars does not accept, then reads up to the
// first character that is not a digit: " +42x" gives 42. Both "abc" and a number too large for
// int64 give 0.
int64 parseProcessId(Core::StringView text)
{
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    const char* first = text.data() + start;
    if (start < text.size() && *first == '+') ++first;
    int64 value = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

} // namespace Quelmarsh::ServiceRegistry::Util
