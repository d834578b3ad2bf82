// What a test may ask of the heap when AddressSanitizer keeps it: TELVARIN_HEAP_FROM_ASAN is
// defined then, and the runtime's own calls are declared.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TELVARIN_HEAP_FROM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELVARIN_HEAP_FROM_ASAN 1
#endif
#endif

#ifdef TELVARIN_HEAP_FROM_ASAN
// The sanitizer's runtime has them; GCC on Debian ships no header that declares them all.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                        void (*)(const volatile void*));
#endif
