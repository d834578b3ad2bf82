/*
 * Checks the names of pppd peers and reads their option files. ForEachOptionWord splits the text,
 * and SerialSpeedOf and PeerOptionWords each hand it a callback for the words. CheckPeer,
 * PeerSerialSpeed and PeerOptionWords pass the name through IsEntryName before joining it to the
 * peers directory.
 */
#include "ras/pppd/PeersFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <functional>

#include "ras/pppd/PppdTree.h"

namespace ras {
namespace {

// The rates Linux serial ports take by name.
constexpr std::array<std::uint32_t, 24> kSerialSpeeds = {
    300,    600,    1200,   1800,   2400,    4800,    9600,    19200,   38400,   57600,   115200,  230400,
    460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

bool IsDevice(std::string_view word) { return word.starts_with("/dev/") || word.starts_with("tty"); }

}  // namespace

bool IsEntryName(std::string_view name) {
    // Joining an absolute path would discard the peers directory, and ".." would climb out of it.
    // The test is strict: "a..b" is refused too, while ".a" passes.
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

DWORD CheckPeer(const std::filesystem::path& peers, const std::string& name) {
    if (!IsEntryName(name)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is an entry, and a directory is
    // not.
    if (stat((peers / name).c_str(), &st) == 0) return S_ISREG(st.st_mode) ? 0 : ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Only members of the group `dip` may look into the phone book, and only they may run pppd.
    return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
}

void ForEachOptionWord(std::string_view options, const std::function<void(const std::string&, bool firstOnLine)>& take) {
    std::string word;
    // `inWord` is kept apart from `word` so that "" still yields an empty word.
    bool inWord = false, quoted = false, firstOnLine = true, wordFirstOnLine = true;
    const auto endWord = [&] {
        if (!inWord) return;
        take(word, wordFirstOnLine);
        inWord = false;
        word.clear();
    };
    for (std::size_t i = 0; i < options.size(); ++i) {
        const char c = options[i];
        if (quoted) {
            // A closing quote does not end the word: a"b c"d gives the single word ab cd. Blanks,
            // newlines and # inside quotes are ordinary characters.
            if (c == '"') quoted = false;
            else if (c == '\\' && i + 1 < options.size()) word += options[++i];
            else word += c;
            continue;
        }
        if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
            endWord();
            if (c == '\n') firstOnLine = true;
            continue;
        }
        // A # inside a word, as in a#b, is kept. The skip stops before the newline, so the next
        // turn sees it and sets firstOnLine.
        if (!inWord && c == '#') {
            while (i + 1 < options.size() && options[i + 1] != '\n') ++i;
            continue;
        }
        if (!inWord) {
            inWord = true;
            wordFirstOnLine = firstOnLine;
            firstOnLine = false;
        }
        if (c == '"') quoted = true;
        else if (c == '\\' && i + 1 < options.size()) word += options[++i];
        else word += c;
    }
    // Delivers a last word that no blank or newline follows.
    endWord();
}

std::optional<std::uint32_t> SerialSpeedOf(std::string_view options) {
    std::string previous;
    std::optional<std::uint32_t> speed;
    ForEachOptionWord(options, [&](const std::string& word, bool firstOnLine) {
        if (firstOnLine) previous.clear();
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be digits, so 9600x is no number.
        const bool number = error == std::errc{} && end == word.data() + word.size();
        if (number && (firstOnLine || IsDevice(previous)) &&
            std::find(kSerialSpeeds.begin(), kSerialSpeeds.end(), value) != kSerialSpeeds.end()) {
            // "/dev/ttyS0 115200" gives 115200, while "mru 9600" gives nothing, because 9600
            // neither starts the line nor follows a device. A later match replaces an earlier one.
            speed = value;
        }
        previous = word;
    });
    return speed;
}

std::optional<std::uint32_t> PeerSerialSpeed(const std::filesystem::path& peers, const std::string& name) {
    if (!IsEntryName(name)) return std::nullopt;
    const auto options = ReadSmallFile(peers / name, 65536);
    return options ? SerialSpeedOf(*options) : std::nullopt;
}

std::vector<std::string> PeerOptionWords(const std::filesystem::path& peers, const std::string& name) {
    std::vector<std::string> words;
    if (!IsEntryName(name)) return words;
    if (const auto options = ReadSmallFile(peers / name, 65536)) {
        ForEachOptionWord(*options, [&](const std::string& word, bool /*firstOnLine*/) { words.push_back(word); });
    }
    return words;
}

}  // namespace ras
