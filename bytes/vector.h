#pragma once

// Whether the 16-byte vector paths are built: with SSE2, unless the build
// asks for the one-byte-at-a-time paths alone (WORDCHECK_SCALAR_ONLY).
#if defined(__SSE2__) && !defined(WORDCHECK_SCALAR_ONLY)
#define WORDCHECK_SSE2 1
#include <emmintrin.h>
#else
#define WORDCHECK_SSE2 0
#endif
