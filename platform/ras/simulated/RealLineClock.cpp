#include "ras/simulated/RealLineClock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace ras {

LineClock::~LineClock() = default;

namespace {

class BootClock final : public LineClock {
public:
    std::int64_t NowMs() override {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
    }

    bool SleepMs(std::int64_t ms, int ending) override {
        // A signal that does not end the process cuts only the wait short; poll passes over
        // an `ending` of -1.
        const std::int64_t until = NowMs() + ms;
        for (std::int64_t left = ms; left > 0; left = until - NowMs()) {
            pollfd watch{.fd = ending, .events = POLLIN, .revents = 0};
            const int ready = poll(&watch, 1, static_cast<int>(std::min<std::int64_t>(left, 60'000)));
            if (ready > 0) return false;
            if (ready < 0 && errno != EINTR) {
                // No way to wait on `ending`: the dial lasts its time.
                const timespec rest{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1'000'000};
                nanosleep(&rest, nullptr);
            }
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<LineClock> MakeRealLineClock() { return std::make_shared<BootClock>(); }

}  // namespace ras
