#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediumfactory.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::TestHost
{

// A host's media registry for the tests: it makes target media for file paths, whose
// commits change no file but record each write (the path and the ids of the attributes
// the target held, in order). Failures are scripted: a number of creations that answer
// null first, the answer of the registry's state query, whether a failing creation
// clears the caller's retry flag, the commits' answers (the last one repeats), and a
// hook that runs before each commit (a test holds a write back by blocking in it).
class MediaRegistry final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediumFactory>
{
public:
    struct Write
    {
        std::string path;
        std::vector<std::string> attributeIds;
    };

    MediaRegistry() = default;

    // Set up before the registry is used.
    void failCreations(int32 count) { creationsToFail = count; }
    void setState(tresult state) { stateAnswer = state; }
    void clearRetryFlagOnFailure(bool clear) { clearsRetryFlag = clear; }
    void setCommitAnswers(std::vector<bool> answers) { commitAnswers = std::move(answers); }
    void setBeforeCommit(std::function<void(const std::string& path)> hook)
    {
        beforeCommit = std::move(hook);
    }

    std::vector<Write> writes();
    int32 creationAttempts();

    // IMediumFactory: the context is the caller's retry flag (a bool), or null.
    QmMedia::IMedium* createMedium(IPath2* path, void* context) override;
    tresult reservedOperation() override { return stateAnswer; }
    int32 getFileTypeCount() override { return 0; }
    tresult getFileTypeInfo(int32, FileTypeInfo*) override { return kResultFalse; }

    // Called by the target media.
    bool commit(const std::string& path, std::vector<std::string> attributeIds);

private:
    ~MediaRegistry() override = default;

    int32 creationsToFail = 0;
    tresult stateAnswer = kResultOk;
    bool clearsRetryFlag = false;
    std::vector<bool> commitAnswers{true};
    std::function<void(const std::string&)> beforeCommit;

    std::mutex mutex; // guards what follows
    std::vector<Write> written;
    int32 attempts = 0;
    size_t commits = 0;
};

} // namespace Quelmarsh::TestHost
