#pragma once
// What the game's message boxes would have said, in a headless test: without
// a display SDL cannot show a box and logs its text instead, which this
// collects. No X server may be asked while it lives; the display and SDL's
// log output are put back when it goes.

#include <SDL.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

namespace rkt2::test {

class TMessageBoxLog {
  public:
    TMessageBoxLog()
    {
        for (size_t i = 0; i < 2; ++i) {
            if (const char* v = std::getenv(kNames[i]))
                saved_[i] = v;
            ::unsetenv(kNames[i]);
        }
        Text().clear();
        SDL_LogGetOutputFunction(&oldFn_, &oldData_);
        SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* m) { Text() += m; }, nullptr);
    }
    ~TMessageBoxLog()
    {
        SDL_LogSetOutputFunction(oldFn_, oldData_);
        for (size_t i = 0; i < 2; ++i)
            if (saved_[i])
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
    }
    TMessageBoxLog(const TMessageBoxLog&) = delete;
    TMessageBoxLog& operator=(const TMessageBoxLog&) = delete;

    // Everything logged since it started (or since the last Clear).
    const std::string& Logged() const { return Text(); }
    void Clear() { Text().clear(); }

  private:
    static constexpr const char* kNames[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    std::optional<std::string> saved_[2];
    SDL_LogOutputFunction oldFn_ = nullptr;
    void* oldData_ = nullptr;
};

} // namespace rkt2::test
