// A screen of character cells, as the text driver draws it before the terminal sees it:
// the driver renders into one, compares it with what the terminal shows, and sends only
// the cells that differ. Tests read it without a terminal.
#pragma once

#include <algorithm>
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

// A rectangle of cells: columns left..right-1, rows top..bottom-1.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    bool Meets(const Area& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // The smallest area holding both; an empty one adds nothing.
    Area Joined(const Area& other) const {
        if (other.Empty()) return *this;
        if (Empty()) return other;
        return Area{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                    std::max(bottom, other.bottom)};
    }
    bool operator==(const Area&) const = default;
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

    // While a clip is set, only the cells inside it are written: a redraw of part of the
    // screen draws everything that reaches that part, and leaves the rest as it was.
    void ClipTo(const Area& area);
    void Unclip() { clip_ = Area{0, 0, width_, height_}; }
    // Every cell asked for since, written or clipped away: where a drawing reaches.
    void StartReach() { reach_ = {}; }
    Area Reach() const { return reach_; }

    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
    // One row as UTF-8, trailing blanks kept.
    std::string Row(int y) const;
    // All rows joined by newlines, trailing blanks of each row removed.
    std::string Text() const;

    bool operator==(const Screen& other) const {
        return width_ == other.width_ && height_ == other.height_ && cells_ == other.cells_;
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<Cell> cells_;
    Area clip_, reach_;
};

std::string ToUtf8(char32_t c);

}  // namespace tuidriver
