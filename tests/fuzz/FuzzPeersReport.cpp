// The phone book's entries and what a dial's pppd and chat leave behind: an entry's options,
// an entry name looked up in a phone book, chat's report and pppd's exit status. The first
// byte chooses the reader, the rest is its input. Any bytes are read without fault, a
// speed is one a port or a modem could have, a name found is an entry of the phone book,
// and a failed dial always ends with one of the errors the service gives.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ras/pppd/PeersFile.h"
#include "ras/pppd/PppdDialRules.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// The rates a Linux serial port takes by name.
constexpr std::array<std::uint32_t, 24> kSerialSpeeds = {
    300,    600,    1200,   1800,   2400,    4800,    9600,    19200,   38400,   57600,   115200,  230400,
    460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

// Every error a dial's pppd can end with (PppdDialRules.cpp).
constexpr std::array<DWORD, 17> kExitErrors = {
    ERROR_UNKNOWN,
    ERROR_CORRUPT_PHONEBOOK,
    ERROR_ACCESS_DENIED,
    ERROR_DEVICE_DOES_NOT_EXIST,
    ERROR_USER_DISCONNECTION,
    ERROR_PORT_NOT_AVAILABLE,
    ERROR_PORT_OR_DEVICE,
    ERROR_NO_ANSWER,
    ERROR_PPP_NO_PROTOCOLS_CONFIGURED,
    ERROR_AUTHENTICATION_FAILURE,
    ERROR_PORT_DISCONNECTED,
    ERROR_PPP_TIMEOUT,
    ERROR_NO_CARRIER,
    ERROR_PPP_LOOPBACK_DETECTED,
    ERROR_FROM_DEVICE,
    ERROR_LINE_BUSY,
    ERROR_NO_DIALTONE,
};

template <std::size_t N>
bool OneOf(const std::array<std::uint32_t, N>& set, std::uint32_t value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

void Write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A phone book with two entries and a directory in it, beside a file that is no entry of it:
// made once for the run, removed when it ends.
class PhoneBook {
public:
    PhoneBook() {
        char root[] = "/tmp/telvarin-fuzz-peers-XXXXXX";
        if (mkdtemp(root) == nullptr) std::abort();
        root_ = root;
        std::filesystem::create_directories(root_ / "peers/dir");
        Write(Peers() / "provider", "/dev/ttyS0\n115200\nconnect \"/usr/sbin/chat -f /etc/chatscripts/provider\"\n");
        Write(Peers() / "isp", "/dev/ttyUSB0 57600 crtscts\n");
        Write(Peers() / "dir/inner", "38400\n");
        Write(root_ / "outside", "9600\n");
    }
    ~PhoneBook() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PhoneBook(const PhoneBook&) = delete;
    PhoneBook& operator=(const PhoneBook&) = delete;

    std::filesystem::path Peers() const { return root_ / "peers"; }

private:
    std::filesystem::path root_;
};

const PhoneBook& Book() {
    static const PhoneBook book;
    return book;
}

bool IsEntryOfBook(const std::string& name) { return name == "provider" || name == "isp"; }

void CheckOptions(std::string_view options) {
    const auto speed = ras::SerialSpeedOf(options);
    if (!speed) return;
    Require(OneOf(kSerialSpeeds, *speed));
    Require(options.find_first_of("0123456789") != std::string_view::npos);
}

// An entry name as a dial gives it: a C string.
void CheckEntryName(std::string_view input) {
    const std::string name(input.substr(0, input.find('\0')));
    const DWORD checked = ras::CheckPeer(Book().Peers(), name);
    Require(checked == 0 || checked == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY || checked == ERROR_ACCESS_DENIED);
    // Found: a plain file name in the phone book, nothing beside it or under it.
    if (checked == 0) Require(IsEntryOfBook(name));
    const auto speed = ras::PeerSerialSpeed(Book().Peers(), name);
    if (speed) Require(IsEntryOfBook(name) && OneOf(kSerialSpeeds, *speed));
}

void CheckReport(std::string_view report) {
    const auto speed = ras::ReportedSpeed(report);
    if (!speed) return;
    // The figure the modem put after a CONNECT; what chat says after it changes nothing.
    Require(*speed > 0);
    Require(report.find("CONNECT") != std::string_view::npos);
    Require(report.find(std::to_string(*speed)) != std::string_view::npos);
    const std::string more = std::string(report) + "\nchat:  Mar 03 10:00:09 NO CARRIER\n";
    Require(ras::ReportedSpeed(more) == speed);
}

// pppd's exit status (4 bytes), then what our chat script reported.
void CheckExit(std::string_view input) {
    int status = 0;
    std::memcpy(&status, input.data(), std::min(input.size(), sizeof status));
    const std::string_view report = input.substr(std::min(input.size(), sizeof status));
    const DWORD error = ras::PppdExitError(status, report);
    Require(OneOf(kExitErrors, error));
    if (status < 1 || status > 19) Require(error == ERROR_UNKNOWN);
    // Only a connect script's failure is told apart by what the modem said.
    if (status == 8) {
        Require(error == ERROR_NO_ANSWER || error == ERROR_LINE_BUSY || error == ERROR_NO_CARRIER || error == ERROR_NO_DIALTONE);
    } else {
        Require(error == ras::PppdExitError(status, ""));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: CheckOptions(input); break;
    case 1: CheckEntryName(input); break;
    case 2: CheckReport(input); break;
    case 3: CheckExit(input); break;
    }
    return 0;
}
