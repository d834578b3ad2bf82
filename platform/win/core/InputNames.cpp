// Names of the user's input, for the lines of the debug channels.
#include "Core.h"

namespace win::core {

namespace {

const char* MessageName(UINT msg) {
    switch (msg) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_CHAR: return "WM_CHAR";
    case BM_CLICK: return "BM_CLICK";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";  // the close box
    case kInputReplaceText: return "text";
    case kInputFocus: return "focus";
    case kInputMinimize: return "minimize";
    case kInputActivate: return "activate";
    case kInputMenuEnd: return "menu end";
    default: return "message";
    }
}

}  // namespace

const char* KeyName(UINT virtualKey) {
    switch (virtualKey) {
    case VK_BACK: return "VK_BACK";
    case VK_TAB: return "VK_TAB";
    case VK_RETURN: return "VK_RETURN";
    case VK_ESCAPE: return "VK_ESCAPE";
    case VK_SPACE: return "VK_SPACE";
    case VK_LEFT: return "VK_LEFT";
    case VK_UP: return "VK_UP";
    case VK_RIGHT: return "VK_RIGHT";
    case VK_DOWN: return "VK_DOWN";
    default: return "key";
    }
}

// A key with its name, anything else by its message. A typed character is not told: a
// password's characters pass here too.
std::string InputName(UINT msg, WPARAM wParam) {
    if (msg == WM_KEYDOWN) return std::string("WM_KEYDOWN ") + KeyName(static_cast<UINT>(wParam));
    return MessageName(msg);
}

}  // namespace win::core
