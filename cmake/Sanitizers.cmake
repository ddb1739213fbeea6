# Checked builds, chosen when configuring:
#   TAVEX_SANITIZE  every target under AddressSanitizer and UndefinedBehaviorSanitizer (gcc or
#                   clang); the first report ends the process, so a test that causes one fails.
#   TAVEX_FUZZ      (clang) the same checks plus libFuzzer's coverage; the fuzz targets then link
#                   libFuzzer's driver instead of the corpus replay (scripts/fuzz).
option(TAVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVEX_FUZZ "Build the fuzz targets for libFuzzer (clang)" OFF)

if(TAVEX_SANITIZE OR TAVEX_FUZZ)
  # gcc leaves float-cast-overflow out of "undefined"; name it for both compilers.
  set(_tavex_checks -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all)
  add_compile_options(${_tavex_checks} -fno-omit-frame-pointer)
  add_link_options(${_tavex_checks})
endif()
if(TAVEX_SANITIZE)
  # -O1 and line tables only: a quicker build, and reports still name files and lines.
  add_compile_options(-O1 -g1)
endif()

if(TAVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TAVEX_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
