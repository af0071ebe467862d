# The fuzz build (VOZOR_FUZZ): clang, and every source compiled for libFuzzer's coverage with
# the address and undefined-behaviour sanitizers. Only the libraries the targets need are
# added (see the top-level CMakeLists.txt); fuzz/build.sh configures it in build-fuzz.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VOZOR_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# clang 14 does not see libstdc++ 12's std::expected (it asks for a newer concepts level);
# fuzz/compat stands in for it there.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <expected>
int main() { std::expected<int, int> e{1}; return *e - 1; }" VOZOR_HAS_STD_EXPECTED)
if(NOT VOZOR_HAS_STD_EXPECTED)
  include_directories(BEFORE ${PROJECT_SOURCE_DIR}/fuzz/compat)
endif()
