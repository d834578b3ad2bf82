#include "ras/simulated/RealLineClock.h"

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

    void SleepMs(std::int64_t ms) override {
        if (ms <= 0) return;
        timespec wanted{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
        timespec left{};
        // A signal cuts the sleep short; the dial still lasts its full time.
        while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
    }
};

}  // namespace

std::shared_ptr<LineClock> MakeRealLineClock() { return std::make_shared<BootClock>(); }

}  // namespace ras
