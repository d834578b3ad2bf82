// The library is built with hidden visibility; only what is marked here is offered to
// callers, so the program cannot come to rely on our internals.
#pragma once

#define RAS_EXPORT __attribute__((visibility("default")))
