# The fuzz build: every library of ours compiled for libFuzzer's coverage,
# with AddressSanitizer, UndefinedBehaviorSanitizer and the standard
# library's own bounds checks (an index past a string's end stops the run
# even inside its small-string buffer, where ASan cannot see it). Only the
# targets in fuzz/ link libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KARVO_BUILD_FUZZ needs clang for libFuzzer: -DCMAKE_CXX_COMPILER=clang++-14 (see scripts/fuzz)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=address,undefined)
