/*
 * Keeps a grid of character cells, stored row by row in one vector, for drawing code to write
 * into. Put and Fill are where text and frames reach the cells; both widen the reach first and
 * then drop what falls outside the clip. Resize has to come before drawing, since a
 * default-constructed screen has an empty clip and takes no cell. Row and Text read the grid back
 * as UTF-8.
 */
#include "tui/Screen.h"

#include <algorithm>

#include "text/Cp1251.h"

namespace tuidriver {

// The lead byte tells the length and each later byte carries six bits: U+2500 gives E2 94 80.
std::string ToUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void Screen::Resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
    Unclip();
}

void Screen::ClipTo(const Area& area) {
    // Clamping to the screen lets Put and Fill index cells_ with no further bounds check. An empty
    // area is allowed: nothing is written, yet the reach still grows, so a drawing can be measured
    // without changing a cell.
    clip_ = Area{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width_), std::min(area.bottom, height_)};
}

void Screen::Clear() { cells_.assign(cells_.size(), Cell{}); }

void Screen::Put(int x, int y, char32_t ch, std::uint8_t attr) {
    reach_ = reach_.Joined(Area{x, y, x + 1, y + 1});
    if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
    cells_[static_cast<std::size_t>(y) * width_ + x] = Cell{ch, attr};
}

int Screen::PutCp1251(int x, int y, std::string_view cp1251, std::uint8_t attr, int clipRight) {
    int n = 0;
    for (char byte : cp1251) {
        // Only clipRight ends the text early; cells the clip drops still count in n, so the answer
        // is the same under any clip.
        if (x + n >= clipRight) break;
        char32_t c = text::CodePointOf(static_cast<unsigned char>(byte));
        // Control characters and the code page's hole take a cell of their own, shown plainly.
        if (c < 0x20 || c == 0) c = U'?';
        Put(x + n, y, c, attr);
        ++n;
    }
    return n;
}

void Screen::Fill(int x, int y, int width, char32_t ch, std::uint8_t attr) {
    if (width <= 0) return;
    reach_ = reach_.Joined(Area{x, y, x + width, y + 1});
    if (y < clip_.top || y >= clip_.bottom) return;
    const int from = std::max(x, clip_.left), to = std::min(x + width, clip_.right);
    for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(y) * width_ + i] = Cell{ch, attr};
}

void Screen::Frame(int left, int top, int width, int height, std::uint8_t attr) {
    if (width < 2 || height < 2) return;
    const int right = left + width - 1, bottom = top + height - 1;
    // The edges leave out the corners; at width 2 this fill is zero wide and draws nothing.
    Fill(left + 1, top, width - 2, U'─', attr);
    Fill(left + 1, bottom, width - 2, U'─', attr);
    for (int y = top + 1; y < bottom; ++y) {
        Put(left, y, U'│', attr);
        Put(right, y, U'│', attr);
    }
    Put(left, top, U'┌', attr);
    Put(right, top, U'┐', attr);
    Put(left, bottom, U'└', attr);
    Put(right, bottom, U'┘', attr);
}

std::string Screen::Row(int y) const {
    std::string out;
    for (int x = 0; x < width_; ++x) out += ToUtf8(At(x, y).ch);
    return out;
}

std::string Screen::Text() const {
    std::string out;
    for (int y = 0; y < height_; ++y) {
        std::string row = Row(y);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row;
        if (y + 1 < height_) out += '\n';
    }
    return out;
}

}  // namespace tuidriver
