/*
 * Refreshes the stored scan-state letters of folder media as they are handed over. Type and path
 * are checked first, on the medium alone, and the access scope is opened only for a folder that
 * has a path.
 */
#include "media/service/pdatabasescanstatesinjector.h"

#include "base/fstring.h"
#include "base/fvariant.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/variantvalues.h"
#include "media/service/scanstateletters.h"
#include "media/service/scanstates.h"
#include "media/service/varnholdaccess.h"

namespace Quelmarsh::QmMedia::MediaService
{

PDatabaseScanStatesInjector& PDatabaseScanStatesInjector::instance()
{
    // Static initialization runs once even when threads race here. Behind a plain pointer, the
    // object is not destroyed at exit.
    static auto* injector = new PDatabaseScanStatesInjector;
    return *injector;
}

void PDatabaseScanStatesInjector::onDataBaseServiceTask(IMedium* medium)
{
    IAttributes* attributes = medium ? medium->getAttributes() : nullptr;
    if (!attributes) return;
    FVariant type;
    String typeText;
    // A medium whose type is missing or does not convert to text is left alone too.
    if (attributes->get("MediaType", type) != kResultOk || !typeText.fromVariant(type)) return;
    if (ConstString(typeText).compare(ConstString("Folder")) != 0) return;
    IPath* path = getMediumPath(medium);
    if (!path) return;

    VarnholdAccess access;
    ScanStates* states = access.getScanStates();
    if (!states) return;
    bool partiallyExcluded = false;
    const int32 state = states->getScanState(path, &partiallyExcluded);
    attributes->set("FileScanState", FVariant(scanStateLetters(state, partiallyExcluded)), 0);
}

} // namespace Quelmarsh::QmMedia::MediaService
