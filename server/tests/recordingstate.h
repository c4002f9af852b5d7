#pragma once

// A client state that stays where it is and writes down every event it is sent, put
// into a holder to show which events an operation sends.

#include "server/zentromestate.h"

#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::Zentrome::Testing
{

class RecordingState final : public State
{
public:
    void connectClient() override { add("connectClient"); }
    void defineGroup() override { add("defineGroup"); }
    void groupTag() override { add("groupTag"); }
    void registerAttribute() override { add("registerAttribute"); }
    void onContentInitStart() override { add("onContentInitStart"); }
    void performServiceTasks() override { add("performServiceTasks"); }
    void importMetaData() override { add("importMetaData"); }
    void factoryInclude() override { add("factoryInclude"); }
    void onContentInitEnd() override { add("onContentInitEnd"); }
    void include() override { add("include"); }
    void terminate() override { add("terminate"); }
    const char8* name() override { return "Recording"; }

    std::vector<std::string> events()
    {
        std::lock_guard guard(mutex);
        return list;
    }

private:
    void add(const char* event)
    {
        std::lock_guard guard(mutex);
        list.emplace_back(event);
    }

    std::mutex mutex;
    std::vector<std::string> list;
};

} // namespace Quelmarsh::Zentrome::Testing
