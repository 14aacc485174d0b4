# VEK_SANITIZE builds every native target with AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first finding so that a test
# fails instead of printing a report nobody reads. The engine is built
# without RTTI, which the vptr check needs, so that one check stays off.
# Tests that cannot run under the sanitizer (a cap on address space meets
# ASan's terabytes of shadow memory) see VEK_SANITIZED and skip themselves.
option(VEK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VEK_SANITIZE)
  set(VEK_SANITIZE_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_compile_options(${VEK_SANITIZE_FLAGS})
  add_link_options(${VEK_SANITIZE_FLAGS})
  add_compile_definitions(VEK_SANITIZED=1)
endif()

# Targets linking vek_unsanitized are built and linked without the
# sanitizers (the flags after the global ones win).
add_library(vek_unsanitized INTERFACE)
if(VEK_SANITIZE)
  target_compile_options(vek_unsanitized INTERFACE -fno-sanitize=all)
  target_link_options(vek_unsanitized INTERFACE -fno-sanitize=all)
endif()
