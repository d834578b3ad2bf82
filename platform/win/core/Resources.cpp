// The program's own resources, as the executable defines them, found by number.
#include "Core.h"

namespace {

// The number travels in the pointer's own value, so it is read without dereferencing anything.
// Callers test IS_INTRESOURCE first: a real string's address would be cut to its low 16 bits and
// could match some resource by chance.
WORD NumberOf(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(name)); }

}  // namespace

namespace win {

const DialogTemplate* FindDialogTemplate(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    for (const DialogTemplate& t : kProgramResources.dialogs)
        if (t.id == NumberOf(name)) return &t;
    return nullptr;
}

}  // namespace win

namespace win::core {

const IconResource* FindIconResource(LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    // An icon entry without images is passed over, so a caller that gets a result has at least one
    // image to use.
    for (const IconResource& r : kProgramResources.icons)
        if (r.id == NumberOf(name) && !r.images.empty()) return &r;
    return nullptr;
}

const MenuResource* FindMenuResource(LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    for (const MenuResource& r : kProgramResources.menus)
        if (r.id == NumberOf(name)) return &r;
    return nullptr;
}

}  // namespace win::core
