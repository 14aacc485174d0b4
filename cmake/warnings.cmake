# Warning and code-generation flags shared by every target.
#
# vek_engine_flags: the code that is linked into the self-extracting modules.
# It uses no exceptions, RTTI or standard containers, so that a static module
# stays small; unused functions are dropped at link time.
# vek_module_flags: code generation of the Windows module's own build of the
# engine and of its front end, which nothing else links.
set(VEK_COMMON_WARNINGS
  -Wall -Wextra -Wpedantic -Wcast-align -Wformat=2
  -Wmissing-declarations -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wundef)
if(VEK_WERROR)
  list(APPEND VEK_COMMON_WARNINGS -Werror)
endif()

add_library(vek_warnings INTERFACE)
target_compile_options(vek_warnings INTERFACE ${VEK_COMMON_WARNINGS} -Wshadow)

# Tests: GoogleTest's parameter-name macros declare a parameter that the
# tests' own name-generator lambdas shadow, so -Wshadow stays off there.
add_library(vek_test_warnings INTERFACE)
target_compile_options(vek_test_warnings INTERFACE ${VEK_COMMON_WARNINGS})

add_library(vek_engine_flags INTERFACE)
target_link_libraries(vek_engine_flags INTERFACE vek_warnings)
target_compile_options(vek_engine_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -fno-asynchronous-unwind-tables -ffunction-sections)
# The 32-bit Windows compiler keeps a frame pointer in every function unless
# told otherwise; without it the code has a seventh register to work with
# and no frame set-up, some 2.7 KB less of the module. A switch's jump table
# costs there an absolute address and its relocation entry per case: as
# compares the switches take less of the module.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_compile_options(vek_engine_flags INTERFACE -fomit-frame-pointer -fno-jump-tables)
endif()
# mingw's linker stores zero-filled data from per-object data sections as
# initialised bytes, which would put the engine's large tables into the .exe
# file; the module keeps its data in the common sections instead.
if(NOT WIN32)
  target_compile_options(vek_engine_flags INTERFACE -fdata-sections)
endif()

# The 32-bit Windows module passes call arguments with pushes and keeps the
# stack at the 4-byte alignment that the system guarantees anyway, some 7 KB
# less of the module than stores into a pre-allocated, 16-byte aligned
# argument area. The compiler pushes arguments only without stack probes,
# which otherwise touch each new page of a large frame in turn so that the
# system's guard page grows the stack. The module does without them: it
# commits its stack up front (896 KB of its 1 MB) at start-up, so its frames
# never need to meet the guard page; the guard page and the 128 KB below the
# committed part still stop a runaway stack, as no frame may be larger than
# 96 KB (a compile error) nor of a size known only at run time. Inlining
# that would grow a frame much is left out too (-fconserve-stack): the
# copies it spares take about 0.9 KB more of the module than they save.
add_library(vek_module_flags INTERFACE)
set(VEK_MODULE_SIZE_LEVEL -Os)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The code outside the decoders and ciphers (src/unpack, src/crypt), which
  # runs once per file, block or dialog, is built for size even where that
  # costs speed (-Oz); their loops keep -Os. About 0.4 KB of the module.
  set(VEK_MODULE_SIZE_LEVEL -Oz)
  set(VEK_MODULE_CODE_GENERATION -mno-accumulate-outgoing-args -mno-stack-arg-probe -mpreferred-stack-boundary=2 -fconserve-stack
      -Werror=frame-larger-than=98304 -Werror=vla -Werror=alloca)
  target_compile_options(vek_module_flags INTERFACE ${VEK_MODULE_CODE_GENERATION})
  # Link-time optimisation generates the code at the link.
  target_link_options(vek_module_flags INTERFACE ${VEK_MODULE_CODE_GENERATION}
                    "SHELL:-Xlinker --stack=0x100000,0xe0000")
endif()
