// The phone, login and password of the last press of Dial, shown again at the next
// opening of the dial dialog. Kept for the life of the process; never saved.
#pragma once

struct DialMemoryRecord {
    char szLogin[260];
    char szPhone[132];  // as typed, never with the pulse prefix
    char szPassword[132];
};

extern DialMemoryRecord DialMemory;
