#pragma once

// LUMINATA_UNDER_ASAN: this build runs under AddressSanitizer, whose runtime needs calls and
// address space the shipped helper never allows.
#if defined(__SANITIZE_ADDRESS__)
#define LUMINATA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMINATA_UNDER_ASAN 1
#endif
#endif

