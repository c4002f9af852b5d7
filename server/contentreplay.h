#pragma once

#include "server/clientcontentsetup.h"

#include <string_view>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Zentrome
{

// Hands what each claimed client recorded of its content over to the media service,
// client by client in the given order: attribute registrations (types above 6
// skipped), removed archive files, content archives and factory scans; groups, tag
// groupings and archive files are passed over. Each client's information (its name,
// application attribute and library paths) goes into its record, its library paths
// to the service's content tagging, and the service is told that the client
// proceeds and has ended its content initialisation. The content manager and the
// defaults are saved at the end. Runs as a job of the process-wide job queue.
void replayContentSetups(const ClientContentSetup::ClientRecords& claimed, ILogWriter* log);

// The replay of one content archive. An archive whose guid is no id text is skipped
// whole. Otherwise its base path joins the client's paths, its metadata is imported
// when the library is new to the content manager, when it is a metadata-only client's
// library whose file is newer than the time the manager stored, or when the archive
// asks for it (bit 0x1); and the library file is watched, so that a change to it
// imports the metadata again. Always true.
bool registerContent(ClientContentSetup::ClientInfo& info, const ContentArchiveImp& archive,
                     const ClientContentSetup& record);

// The replay of one removed archive file: the content manager lets go of the content
// whose URL is the path or a folder above it. Always true.
bool processUnregisterArchiveFile(std::string_view uri);

} // namespace Quelmarsh::Zentrome
