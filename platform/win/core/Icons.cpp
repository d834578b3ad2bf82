// Icons from the program's resources, and the resources themselves.
#include <cstdlib>
#include <map>

#include "Core.h"

namespace {

const win::ResourceSet* g_resources = nullptr;

struct IconEntry {
    const win::IconImage* image;
};

struct IconTable {
    std::map<std::uint32_t, IconEntry> icons;
    std::map<WORD, HICON> shared;  // LoadIconA answers one handle per resource
    std::uint32_t next = 1;
};

IconTable& icons() {
    static IconTable table;
    return table;
}

const win::IconResource* FindIcon(LPCSTR name) {
    if (!g_resources || !IS_INTRESOURCE(name)) return nullptr;
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    for (const win::IconResource& r : g_resources->icons)
        if (r.id == id && !r.images.empty()) return &r;
    return nullptr;
}

// The image whose size is nearest the one asked for.
const win::IconImage* Nearest(const win::IconResource& r, int cx, int cy) {
    const win::IconImage* best = &r.images.front();
    for (const win::IconImage& image : r.images)
        if (std::abs(image.width - cx) + std::abs(image.height - cy) < std::abs(best->width - cx) + std::abs(best->height - cy))
            best = &image;
    return best;
}

HICON NewIcon(const win::IconImage* image) {
    auto& t = icons();
    const HICON icon(t.next++);
    t.icons.emplace(icon.value, IconEntry{image});
    return icon;
}

}  // namespace

namespace win {

void SetProgramResources(const ResourceSet* resources) { g_resources = resources; }
const ResourceSet* ProgramResources() { return g_resources; }

IconPixels DescribeIcon(HICON icon) {
    const auto it = icons().icons.find(icon.value);
    if (it == icons().icons.end()) return {};
    const IconImage& image = *it->second.image;
    IconPixels pixels{image.width, image.height, {}};
    pixels.argb.reserve(static_cast<std::size_t>(image.width * image.height));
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
    const win::IconResource* r = FindIcon(name);
    if (!r) return nullptr;
    auto& shared = icons().shared;
    if (const auto it = shared.find(r->id); it != shared.end()) return it->second;
    const HICON icon = NewIcon(Nearest(*r, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    shared.emplace(r->id, icon);
    return icon;
}
