// TRELVA_ASAN is defined in a build under AddressSanitizer (GCC and clang),
// which reserves terabytes of address space for itself: an address-space
// bound and a measure of resident memory mean nothing there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TRELVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELVA_ASAN 1
#endif
#endif
