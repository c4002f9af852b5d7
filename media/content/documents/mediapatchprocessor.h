#pragma once

#include "base/iptr.h"
#include "media/content/documents/mediametaconfig.h"

#include <functional>
#include <memory>

namespace Quelmarsh::QmMedia
{

class IFilter;
class IRpnFilterStack;
class MediaMetaConfigParser;

// Runs a "Quelmarsh MediaPatch" document: after its header come blocks of zero or
// more "Group" sections, one or more "Filter" sections and one or more "Update"
// sections. The filters of a block build one filter in postfix order on a filter
// stack of the block's own; every "Update" of the block is handed on with that
// filter. Groups and updates go to the caller's handlers, so the processor itself
// changes nothing; keys and values are handed on as read.
//
// A document error ends the run with a failed result; the handlers have run for the
// sections before it, so a patch applies up to its first error. A filter condition
// without "Key", "Condition" or "Value" is not a document error the processor
// reports: the map lookup's std::out_of_range leaves process, as do the handlers'
// own exceptions.
class MediaPatchProcessor
{
public:
    using PairMap = MediaMetaConfig::PairMap;

    // The handlers must be set: calling an empty one throws std::bad_function_call.
    struct Context
    {
        // A new filter stack for each block; null (or no factory) fails the run.
        std::function<IPtr<IRpnFilterStack>()> filterStackFactory;
        // The entries of one "Group" section.
        std::function<void(const PairMap& group)> groupHandler;
        // The block's filter, valid for the call only, and the entries of one "Update".
        std::function<void(IFilter* filter, const PairMap& update)> updateHandler;
    };

    struct Result
    {
        Core::String message; // empty on success
        bool success = false;
    };

    // A document error; it ends the run and becomes the result's message.
    class Error
    {
    public:
        explicit Error(Core::String message) : message(std::move(message)) {}
        const Core::String& getMessage() const { return message; }

    private:
        Core::String message;
    };

    // rawText: filter values are handed to the stack as 8-bit UTF-8; otherwise as UTF-16.
    MediaPatchProcessor(std::shared_ptr<const Context> context, bool rawText);

    // The parser stands at the start of the document.
    Result process(MediaMetaConfigParser& parser);

    // One "Filter" section: a condition without "Operator", else the operator. Throws
    // Error for an unknown condition or operator word.
    void addFilterEntry(IRpnFilterStack& stack, const PairMap& entries) const;

private:
    void run(MediaMetaConfigParser& parser);
    void checkHeader(MediaMetaConfigParser& parser);
    IPtr<IRpnFilterStack> newFilterStack() const;

    std::shared_ptr<const Context> context;
    bool rawText;
};

} // namespace Quelmarsh::QmMedia
