#include "client/facade/normalisedpathtext.h"
#include "client/facade/serveranswer.h"
#include "client/facade/varn.h"

// The volume databases: partitions made and removed on the server, waited for.

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr tresult kNoError = 0;
constexpr tresult kUnknownError = 1;
constexpr tresult kTransferError = 100;
constexpr tresult kWriteProtected = 101;

// The server sends the outcome as 0 to 3 in the low four bits; anything else, or no
// answer at all, is an unknown error.
tresult partitionResultOf(const std::optional<Zentrome::ResultArgs>& answer)
{
    if (!answer) return kUnknownError;
    switch (answer->flags & 0xF)
    {
    case 0:
        return kNoError;
    case 2:
        return kTransferError;
    case 3:
        return kWriteProtected;
    default:
        return kUnknownError;
    }
}

} // namespace

tresult Varn::createDatabasePartition(IPath* path, bool loadScanStates)
{
    log("Varn::createDatabasePartition\n");
    IPtr<Client> link = currentConnection();
    if (!link) return kUnknownError;
    const Zentrome::EncodedString text(pathTextOf(path));
    return partitionResultOf(askServer<Zentrome::ResultArgs>(
        *link, [&](Zentrome::RVarn& remote)
        { return remote.createDatabasePartition(text, loadScanStates ? 1 : 0); }));
}

tresult Varn::removeDatabasePartition(IPath* path, bool transfer, bool deleteFiles)
{
    log("Varn::removeDatabasePartition\n");
    IPtr<Client> link = currentConnection();
    if (!link) return kUnknownError;
    const Zentrome::EncodedString text(pathTextOf(path));
    const int64 word = (transfer ? 0x2 : 0) | (deleteFiles ? 0x4 : 0);
    return partitionResultOf(askServer<Zentrome::ResultArgs>(
        *link, [&](Zentrome::RVarn& remote) { return remote.removeDatabasePartition(text, word); }));
}

} // namespace Quelmarsh::Obrinet
