#pragma once

namespace Quelmarsh
{
class IHostClasses;
}

namespace Quelmarsh::QmMedia
{
class IVarnholdSetup;
}

namespace Quelmarsh::MediaLibrary
{

// The stand-in library's media registry. It knows a few audio file types by their
// extension and makes for each such file a medium with the "MediaType" "AudioFile";
// the service adds the file's own attributes (path, name, dates, size). It reads no
// audio data and writes nothing into files, so its media answer that they cannot
// write. One registry per process: the service keeps it without a reference.

// The host classes that make the media's attribute sets (a reference is kept); none
// stops the registry making media.
void setAudioRegistryHostClasses(IHostClasses* hostClasses);

// Registers the attributes the service keeps of these media beyond the host's own,
// then hands the registry to the service.
void offerAudioRegistry(QmMedia::IVarnholdSetup* setup);

} // namespace Quelmarsh::MediaLibrary
