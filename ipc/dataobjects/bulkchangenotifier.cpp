/*
 * Passes the text of a bulk answer's last item to a callback, reusing one data object for every
 * notice.
 */
#include "ipc/dataobjects/bulkchangenotifier.h"

#include "core/typeregistry.h"
#include "ipc/dataobjects/messageview.h"
#include "ipc/dataobjects/remotemessages.h"

#include <utility>

namespace Quelmarsh::DTOIPC
{
namespace
{

Core::NamedValue makeChangeData()
{
    // The registry makes the value by name, so the type must be registered before.
    Core::registerItemChangeTypes();
    return Core::TypeRegistry::instance().makeValue("Core::ItemChangeData");
}

} // namespace

BulkChangeNotifier::BulkChangeNotifier() : held(makeChangeData()) {}

void BulkChangeNotifier::setCallback(ChangeCallback newCallback)
{
    callback = std::move(newCallback);
}

Result BulkChangeNotifier::operator()(Core::AnyObject&, Core::AnyObject& answer)
{
    Bulk* answered = messageAs<Bulk>(answer, "DTOIPC::Bulk");
    if (!answered) return Result::kFailed;
    if (answered->items.empty()) return Result::kHandled;
    RemoteResponse* response = messageAs<RemoteResponse>(answered->items.back(), "DTOIPC::Remote::Response");
    Core::ItemChangeData* data = changeData();
    if (response && !response->text.empty() && callback && data)
    {
        // The exchange leaves the response's text empty, so handling the same answer twice gives
        // one callback.
        data->data = std::exchange(response->text, {});
        callback(*data);
    }
    return Result::kHandled;
}

} // namespace Quelmarsh::DTOIPC
