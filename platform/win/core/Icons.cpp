// Icons: handles to images of the program's icon resources.
#include <cstdlib>
#include <map>

#include "Core.h"

using namespace win::core;

namespace {

struct IconTable {
    HandleTable<HICON, const win::IconImage*> images;
    std::map<WORD, HICON> shared;  // LoadIconA answers one handle per resource
};

IconTable& icons() {
    static IconTable table;
    return table;
}

// The image whose size is nearest the one asked for.
const win::IconImage* Nearest(const win::IconResource& r, int cx, int cy) {
    const win::IconImage* best = &r.images.front();
    for (const win::IconImage& image : r.images)
        if (std::abs(image.width - cx) + std::abs(image.height - cy) < std::abs(best->width - cx) + std::abs(best->height - cy))
            best = &image;
    return best;
}

}  // namespace

namespace win::core {

std::size_t IconCount() { return icons().images.Size(); }

}  // namespace win::core

namespace win {

IconPixels DescribeIcon(HICON icon) {
    const IconImage* const* found = icons().images.Find(icon);
    if (!found) return {};
    const IconImage& image = **found;
    IconPixels pixels{image.width, image.height, {}};
    pixels.argb.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const char c = image.rows[y][x];
            if (c == '.') {
                pixels.argb.push_back(0);
                continue;
            }
            const int index = c <= '9' ? c - '0' : c - 'A' + 10;
            pixels.argb.push_back(0xFF000000u | image.palette[index]);
        }
    return pixels;
}

}  // namespace win

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    const win::IconResource* r = FindIconResource(name);
    if (!r) return nullptr;
    auto& t = icons();
    if (const auto it = t.shared.find(r->id); it != t.shared.end()) return it->second;
    const HICON icon = t.images.Add(Nearest(*r, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    t.shared.emplace(r->id, icon);
    return icon;
}

// Each call makes a handle of its own, at the size asked for.
HICON LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT) {
    if (type != IMAGE_ICON) return nullptr;
    const win::IconResource* r = FindIconResource(name);
    return r ? icons().images.Add(Nearest(*r, cx, cy)) : HICON(nullptr);
}
