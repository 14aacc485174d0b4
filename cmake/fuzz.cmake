# VEK_FUZZ builds the libFuzzer targets of fuzz/ (clang only). Every object
# is instrumented for coverage and built with AddressSanitizer and
# UndefinedBehaviorSanitizer, stopping at the first finding; only the target
# programs link libFuzzer itself (VEK_FUZZER_LINK_FLAGS), which brings the
# main(). The engine is built without RTTI, which the vptr check needs, so
# that one check stays off. -O1 keeps the targets fast while the stack traces
# stay readable. The SHA-1 block function goes without coverage
# (VEK_FUZZ_COVERAGE_IGNORE, applied in src/): a key derivation runs it a
# million times, and tracing its loops made derivations ten times slower.
option(VEK_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(VEK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEK_FUZZ needs clang (the fuzz preset sets it)")
  endif()
  if(VEK_SANITIZE)
    message(FATAL_ERROR "VEK_FUZZ brings its own sanitizers: leave VEK_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -O1)
  set(VEK_FUZZ_COVERAGE_IGNORE -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_coverage_ignore.txt)
  set(VEK_FUZZER_LINK_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
endif()
