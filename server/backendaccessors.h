#pragma once

namespace Quelmarsh::QmMedia
{
class IVarnhold;
class IVarnholdServerBackend;
class IVarnholdSetup;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::Zentrome
{

// The backend's ways into the in-process media service. They answer null until the
// backend's set-up enables them (never disabled again); from then on they answer the
// service facade's interfaces, making the facade when it is missing, and null once
// the service is terminating. No reference is added.
void enableBackendAccessors();
bool backendAccessorsEnabled();
QmMedia::IVarnhold* backendVarnhold();
QmMedia::IVarnholdSetup* backendVarnholdSetup();
QmMedia::IVarnholdServerBackend* backendVarnholdServer();

} // namespace Quelmarsh::Zentrome
