#include "client/facade/clientscanstates.h"
#include "client/facade/normalisedpathtext.h"
#include "client/facade/scanstatetally.h"
#include "client/facade/varn.h"

// Scan states come from the client's cache. Both questions are asked very often: the
// path text and the list's size are made for the log only when there is a log.

namespace Quelmarsh::Obrinet
{

QmMedia::ScanState Varn::getScanState(IPath* path, bool* partiallyExcluded)
{
    const bool logging = logWriter != nullptr;
    Core::String text;
    if (logging)
    {
        text = pathTextOf(path);
        log("Varn::getScanState (%s)\n", text.c_str());
    }
    IPtr<ClientScanStates> cache = scanStates;
    const int32 state = cache ? cache->getScanState(path, partiallyExcluded) : int32(QmMedia::kError);
    if (logging)
    {
        std::string shown = scanStateLogName(state, partiallyExcluded && *partiallyExcluded);
        if (partiallyExcluded) shown += *partiallyExcluded ? " bool* true" : " bool* false";
        log("Varn::getScanState (%s) RECEIVED [%s] \n", text.c_str(), shown.c_str());
    }
    return QmMedia::ScanState(state);
}

QmMedia::ScanStateStat Varn::getScanStateStat(QmMedia::ITConstList<IPath>* paths)
{
    if (logWriter) log("Varn::getScanStateStat of %d items\n", paths ? paths->size() : 0);
    IPtr<ClientScanStates> cache = scanStates;
    if (cache) return cache->getScanStateStat(paths);
    QmMedia::ScanStateStat none;
    none.valid = 1;
    return none;
}

} // namespace Quelmarsh::Obrinet
