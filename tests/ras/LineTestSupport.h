// What the simulated line's tests share: a private directory per test, a clock the test
// moves by hand, and dial records.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "ras/DialEnding.h"
#include "ras/UniqueFd.h"
#include "ras/ras.h"
#include "ras/simulated/SimulatedLine.h"

// A fresh directory of mode 0700, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "telvarin-line-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Time stands still until a test moves it or a dial sleeps. A sleep may run a hook first,
// at the moment it starts, which may move time on itself: the sleep ends no later for it.
// `ending` readable once the hook has run cuts the sleep short where it is.
class FakeLineClock final : public ras::LineClock {
public:
    explicit FakeLineClock(std::int64_t nowMs) : now_(nowMs) {}

    std::int64_t NowMs() override {
        std::lock_guard hold(mutex_);
        return now_;
    }

    bool SleepMs(std::int64_t ms, int ending) override {
        std::function<void()> hook;
        std::int64_t until;
        {
            std::lock_guard hold(mutex_);
            until = now_ + ms;
            hook = std::exchange(hook_, nullptr);
        }
        if (hook) hook();
        pollfd watch{.fd = ending, .events = POLLIN, .revents = 0};
        if (poll(&watch, 1, 0) > 0) return false;
        std::lock_guard hold(mutex_);
        if (now_ < until) now_ = until;
        return true;
    }

    void Advance(std::int64_t ms) {
        std::lock_guard hold(mutex_);
        now_ += ms;
    }

    // Runs once, inside the next sleep.
    void OnNextSleep(std::function<void()> hook) {
        std::lock_guard hold(mutex_);
        hook_ = std::move(hook);
    }

private:
    std::mutex mutex_;
    std::int64_t now_;
    std::function<void()> hook_;
};

// Some time after boot, so dials that started before now are plausible.
inline constexpr std::int64_t kBootedForMs = 5'000'000;

struct DialFields {
    std::string_view entry = "ISP";
    std::string_view phone = "5551234";
    std::string_view user = "user";
    std::string_view password = "secret";
};

inline RASDIALPARAMS MakeDialParams(const DialFields& fields) {
    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    const auto put = [](auto& field, std::string_view text) { std::memcpy(field, text.data(), text.size()); };
    put(params.szEntryName, fields.entry);
    put(params.szPhoneNumber, fields.phone);
    put(params.szUserName, fields.user);
    put(params.szPassword, fields.password);
    return params;
}

// Stands for the process's ending signals while it lives: the descriptor a dial watches,
// readable once the test asks the process to end.
class DialEnding {
public:
    DialEnding() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        ending_ = ras::UniqueFd(ends[0]);
        asking_ = ras::UniqueFd(ends[1]);
        ras::EndDialsWhenReadable(ending_.Get());
    }
    ~DialEnding() { ras::EndDialsWhenReadable(-1); }
    DialEnding(const DialEnding&) = delete;
    DialEnding& operator=(const DialEnding&) = delete;

    void Ask() {
        if (write(asking_.Get(), "", 1) != 1) throw std::runtime_error("write failed");
    }
    // As the program takes the signal: no longer asked.
    void Take() {
        char taken;
        if (read(ending_.Get(), &taken, 1) != 1) throw std::runtime_error("read failed");
    }

private:
    ras::UniqueFd ending_, asking_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
