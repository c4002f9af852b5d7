#pragma once

#include "core/any.h"
#include "core/typeinfo.h"
#include "ipc/dataobjects/itemchangeevent.h"
#include "ipc/dataobjects/remoteobjectbase.h"
#include "ipc/dataobjects/result.h"

namespace Quelmarsh::DTOIPC
{

// Delivers the change data of bulk answers: called like an answer handler (or installed as
// a remote object's bulk observer), it hands the text of the last item of a bulk answer,
// when that item is a remote response with a text, to its callback. It holds one
// ItemChangeData, made through the type registry, and moves each text into it before the
// call; a callback that keeps the notice adds a reference, and later texts overwrite it.
class BulkChangeNotifier
{
public:
    // Registers "Core::ItemChangeData" first when needed; no callback yet.
    BulkChangeNotifier();

    // Replaces (and destroys) the previous callback.
    void setCallback(ChangeCallback callback);

    // kFailed when the answer is not a bulk, else kHandled.
    Result operator()(Core::AnyObject& request, Core::AnyObject& answer);

    // The held notice; null only when the registry could not make one.
    Core::ItemChangeData* changeData() const { return static_cast<Core::ItemChangeData*>(held.value()); }

private:
    ChangeCallback callback;
    Core::NamedValue held; // let go of by its reference count
};

} // namespace Quelmarsh::DTOIPC
