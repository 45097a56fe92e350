#pragma once
// Large buffers that are filled whole and soon dropped (a reply line of tens of megabytes, the text
// it carries) are made afresh every second. On Linux each new 4 KB page costs a fault when first
// written, which on a virtual machine came to about 100 ms for 20 MB; in 2 MB pages the same buffer is
// ready in a few. This asks for those on the whole 2 MB pages inside [data, data + bytes). It changes
// no content and is a hint only (elsewhere it does nothing). Only for buffers filled whole: the kernel
// may back a whole large page once a few of its small pages are touched, so a buffer reserved far
// beyond its use must not ask.

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnel {

// Buffers smaller than this are left alone: they hold few whole large pages.
inline constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;

inline void adviseHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugePagesFrom) {
        return;
    }
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace varnel
