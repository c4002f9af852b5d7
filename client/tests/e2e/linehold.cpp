// Preloaded into a server by the end-to-end tests: a thread that writes a chosen text
// (QM_HOLD_TEXT) is held for QM_HOLD_MS milliseconds as soon as it lets go of the next
// lock, as a thread of a machine busy with other work loses its core at that point. The
// server's log lines are written by the thread whose work they trace, under the log's
// lock: the hold comes after that lock, so the server's other threads go on, log and
// all, while the traced work waits between its line and what comes after it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string_view>
#include <time.h>
#include <unistd.h>

namespace
{

__attribute__((tls_model("initial-exec"))) thread_local bool holdPending = false;

bool chosen(const void* bytes, size_t count)
{
    static const char* const text = std::getenv("QM_HOLD_TEXT");
    if (!text || !*text || !bytes) return false;
    return std::string_view(static_cast<const char*>(bytes), count).find(text) != std::string_view::npos;
}

void hold()
{
    static const long milliseconds = []
    {
        const char* value = std::getenv("QM_HOLD_MS");
        return value ? std::strtol(value, nullptr, 10) : 0L;
    }();
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    if (milliseconds > 0) nanosleep(&pause, nullptr);
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (chosen(bytes, count)) holdPending = true;
    return real(descriptor, bytes, count);
}

extern "C" size_t fwrite(const void* bytes, size_t size, size_t items, FILE* stream)
{
    static const auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (chosen(bytes, size * items)) holdPending = true;
    return real(bytes, size, items, stream);
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    const int result = real(mutex);
    if (holdPending)
    {
        holdPending = false;
        hold();
    }
    return result;
}
