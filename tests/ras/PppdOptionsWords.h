// The words of a pppd options file, read as pppd(8) says it reads them: white space between
// words, a word in double quotes may hold white space, a backslash takes the next character
// as it is, and `#` outside quotes starts a comment that runs to the end of the line. For the
// fake pppd and for the checks on what the service writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> PppdOptionsWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            word.push_back(text[++i]);
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && c == '#') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}
