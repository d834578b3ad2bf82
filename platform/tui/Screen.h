// A screen of character cells, as the text driver draws it before the terminal sees it:
// the driver renders into one, compares it with what the terminal shows, and sends only
// the cells that differ. Tests read it without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tuidriver {

enum Attr : std::uint8_t {
    kPlain = 0,
    kBold = 1,       // default buttons, captions of the active window
    kReverse = 2,    // the focus
    kUnderline = 4,  // fields to type into
    kDim = 8,        // disabled controls
};

struct Cell {
    char32_t ch = U' ';
    std::uint8_t attr = kPlain;
    bool operator==(const Cell&) const = default;
};

class Screen {
public:
    Screen() = default;
    Screen(int width, int height) { Resize(width, height); }

    void Resize(int width, int height);
    void Clear();
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Cells outside the screen, or outside `clipRight`, are not written.
    void Put(int x, int y, char32_t ch, std::uint8_t attr = kPlain);
    // A Windows-1251 text from (x, y) along the row; answers the cells it took.
    int PutCp1251(int x, int y, std::string_view cp1251, std::uint8_t attr = kPlain, int clipRight = 1 << 30);
    void Fill(int x, int y, int width, char32_t ch, std::uint8_t attr = kPlain);
    void Frame(int left, int top, int width, int height, std::uint8_t attr = kPlain);

    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    // One row as UTF-8, trailing blanks kept.
    std::string Row(int y) const;
    // All rows joined by newlines, trailing blanks of each row removed.
    std::string Text() const;

    bool operator==(const Screen&) const = default;

private:
    int width_ = 0, height_ = 0;
    std::vector<Cell> cells_;
};

std::string ToUtf8(char32_t c);

}  // namespace tuidriver
