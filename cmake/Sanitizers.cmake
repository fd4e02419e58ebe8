# The test configuration runs everything under ASan and UBSan. With clang we also
# add coverage instrumentation to every object so that the fuzz targets, which link
# the same libraries, see into the engine code and not only into their own file.
if(OSTRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(OSTRA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # Unoptimised code under the sanitizers made the scripted level runs take a
  # minute or more each. -O1 keeps every check (it is the level AddressSanitizer
  # is meant to run at) and still gives whole stack traces: no tail calls are
  # folded away and frame pointers stay. Added after the Debug flags, it wins.
  add_compile_options($<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-fno-optimize-sibling-calls>)
  # A sanitizer's report needs functions, files and lines (inlined frames
  # included), which line tables give at a tenth less compile time than full
  # debug information.
  add_compile_options($<$<CONFIG:Debug>:-gline-tables-only>)
endif()

# The libraries' common standard headers, precompiled once a library in the
# sanitized build (cmake/SanitizedPrecompiled.h).
function(ostra_precompiled target)
  if(OSTRA_SANITIZE)
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizedPrecompiled.h)
  endif()
endfunction()
