# Warning and code-generation flags shared by every target.
#
# vek_engine_flags: the code that is linked into the self-extracting modules.
# It uses no exceptions, RTTI or standard containers, so that a static module
# stays small; unused functions are dropped at link time.
add_library(vek_warnings INTERFACE)
target_compile_options(vek_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2
  -Wmissing-declarations -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wundef)
if(VEK_WERROR)
  target_compile_options(vek_warnings INTERFACE -Werror)
endif()

add_library(vek_engine_flags INTERFACE)
target_link_libraries(vek_engine_flags INTERFACE vek_warnings)
target_compile_options(vek_engine_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>
  -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections)
