// Whether this build runs under AddressSanitizer or ThreadSanitizer: their
// runtimes reserve terabytes of address space (no address-space limit fits)
// and use far larger stack frames. SOLVARIUM_ADDRESS_SANITIZER is 1 under
// AddressSanitizer (its leak check can then be called), else 0;
// SOLVARIUM_SANITIZED_BUILD is kSanitizedBuild for the preprocessor.
#ifndef SOLVARIUM_PLATFORM_SANITIZED_BUILD_H_
#define SOLVARIUM_PLATFORM_SANITIZED_BUILD_H_

#ifndef __has_feature
#define __has_feature(feature) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define SOLVARIUM_ADDRESS_SANITIZER 1
#else
#define SOLVARIUM_ADDRESS_SANITIZER 0
#endif

#if SOLVARIUM_ADDRESS_SANITIZER || defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
#define SOLVARIUM_SANITIZED_BUILD 1
#else
#define SOLVARIUM_SANITIZED_BUILD 0
#endif

namespace solvarium {
namespace platform {

inline constexpr bool kSanitizedBuild = SOLVARIUM_SANITIZED_BUILD;

}  // namespace platform
}  // namespace solvarium

#endif  // SOLVARIUM_PLATFORM_SANITIZED_BUILD_H_
