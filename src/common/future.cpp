/*
 * Demangles a type's runtime name where the ABI allows, for withTimeout's error when no tag is
 * given.
 */
#include "common/future.h"

#if defined(__GNUG__)
#include <cstdlib>
#include <cxxabi.h>
#endif

namespace varnel::future_detail {

std::string readableTypeName(const std::type_info& type) {
#if defined(__GNUG__)
    int status = 0;
    // With no buffer passed in, the result is malloc'd, so std::free must release it.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string out(demangled);
        std::free(demangled);
        return out;
    }
    std::free(demangled);
#endif
    return type.name();
}

} // namespace varnel::future_detail
