/*
 * Replays a browsing session from its seed up to the moment asked about. Each call starts a new
 * generator and walks through pauses and transfers in turn, adding finished transfers whole and
 * the running one in proportion, so nothing is kept between calls and the work grows with the time
 * connected. The draws form one fixed sequence: adding, dropping or reordering one changes the
 * traffic that follows.
 */
#include "ras/simulated/TrafficModel.h"

namespace ras {
namespace {

// Small and exact, so the episodes are the same in every build and every process.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

    // Inclusive at both ends.
    std::uint64_t Between(std::uint64_t low, std::uint64_t high) { return low + Next() % (high - low + 1); }
    // n must not be 0.
    bool OneIn(std::uint64_t n) { return Next() % n == 0; }

private:
    std::uint64_t state_;
};

constexpr std::int64_t kFirstPauseMinMs = 1'000, kFirstPauseMaxMs = 3'000;
constexpr std::int64_t kReadingMinMs = 5'000, kReadingMaxMs = 60'000;
constexpr std::int64_t kAwayMinMs = 180'000, kAwayMaxMs = 600'000;
constexpr std::uint64_t kAwayOneIn = 10;
constexpr std::uint64_t kDownloadMinBytes = std::uint64_t{15} * 1024, kDownloadMaxBytes = std::uint64_t{400} * 1024;
constexpr std::uint64_t kRequestMinBytes = 200, kRequestMaxBytes = 800;
constexpr std::uint64_t kUploadPerDownload = 40;
constexpr std::uint64_t kTextLikePercent = 60;

struct Transfer {
    std::uint64_t received;
    std::uint64_t sent;
    std::int64_t durationMs;
    std::uint32_t ratioIn;
    std::uint32_t ratioOut;
};

Transfer NextTransfer(SplitMix64& random, std::uint64_t bytesPerSecond) {
    Transfer t{};
    t.received = random.Between(kDownloadMinBytes, kDownloadMaxBytes);
    // The largest download, 409600 bytes, adds 10240 to the request.
    t.sent = random.Between(kRequestMinBytes, kRequestMaxBytes) + t.received / kUploadPerDownload;
    // Pages and scripts squeeze well; pictures and archives hardly at all.
    const bool textLike = random.Between(1, 100) <= kTextLikePercent;
    t.ratioIn = static_cast<std::uint32_t>(textLike ? random.Between(30, 65) : random.Between(0, 5));
    t.ratioOut = static_cast<std::uint32_t>(textLike ? random.Between(20, 50) : random.Between(0, 5));
    // Rounded up, so the line rate is not exceeded and the duration is never 0: 15360 bytes at
    // 3360 a second take 4572 ms.
    t.durationMs = static_cast<std::int64_t>((t.received * 1000 + bytesPerSecond - 1) / bytesPerSecond);
    return t;
}

}  // namespace

TrafficCounters TrafficAt(std::uint64_t seed, std::uint32_t bps, std::int64_t elapsedMs) {
    TrafficCounters total;
    // Ten bits on the wire for each byte: a start bit, eight data bits, a stop bit.
    const std::uint64_t bytesPerSecond = bps / 10;
    // A speed below 10 gives a rate of 0, which NextTransfer would divide by.
    if (bytesPerSecond == 0 || elapsedMs <= 0) return total;

    SplitMix64 random(seed);
    std::int64_t episodeStartMs = 0;
    // Ends because every pause lasts at least a second, so the start of a transfer passes
    // elapsedMs sooner or later.
    for (bool first = true;; first = false) {
        std::int64_t pauseMs;
        if (first) {
            pauseMs = static_cast<std::int64_t>(random.Between(kFirstPauseMinMs, kFirstPauseMaxMs));
        } else if (random.OneIn(kAwayOneIn)) {
            pauseMs = static_cast<std::int64_t>(random.Between(kAwayMinMs, kAwayMaxMs));
        } else {
            pauseMs = static_cast<std::int64_t>(random.Between(kReadingMinMs, kReadingMaxMs));
        }
        const std::int64_t transferStartMs = episodeStartMs + pauseMs;
        if (elapsedMs <= transferStartMs) return total;

        // Drawn in full even when only part of it has passed, so the transfer has the same size at
        // whatever moment it is looked at.
        const Transfer transfer = NextTransfer(random, bytesPerSecond);
        total.compressionRatioIn = transfer.ratioIn;
        total.compressionRatioOut = transfer.ratioOut;
        const std::int64_t intoMs = elapsedMs - transferStartMs;
        if (intoMs < transfer.durationMs) {
            const auto done = static_cast<std::uint64_t>(intoMs);
            const auto whole = static_cast<std::uint64_t>(transfer.durationMs);
            // Multiplied before dividing, or the fraction would be cut to 0: 15360 bytes, 2286 ms
            // into 4572, give 7680. At the full duration the whole amount is added below, so the
            // counters never step back.
            total.received += transfer.received * done / whole;
            total.sent += transfer.sent * done / whole;
            return total;
        }
        total.received += transfer.received;
        total.sent += transfer.sent;
        episodeStartMs = transferStartMs + transfer.durationMs;
    }
}

}  // namespace ras
