set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_SHARED_LIBRARY_PREFIX "")

set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-Wl,--strip-debug")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE "-Wl,--strip-debug")
set(CMAKE_CXX_FLAGS_CHECKED "-Og -g1 -D_GLIBCXX_ASSERTIONS -fsanitize=undefined -fsanitize-undefined-trap-on-error")
set(CMAKE_SHARED_LINKER_FLAGS_CHECKED "-Wl,--strip-debug")

# With the headers held at NT 5.2, a call that it lacks does not compile.
add_compile_definitions(_WIN32_WINNT=0x0502 WINVER=0x0502 WIN32_LEAN_AND_MEAN NOMINMAX)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wshadow;-Werror;-fstack-protector-strong>")
add_link_options(-static -fstack-protector-strong LINKER:--dynamicbase,--high-entropy-va,--nxcompat)
# Much of each image is library code that never runs. With its sections on page boundaries Wine maps the file, as
# Windows does, instead of reading all of it into memory.
add_link_options(LINKER:--file-alignment,4096)

set(TARNEX_OPENSSL_DIR "" CACHE PATH "OpenSSL for Windows, as scripts/setup builds it")
set(TARNEX_ZLIB_DLL /usr/x86_64-w64-mingw32/lib/zlib1.dll CACHE FILEPATH "The zlib that ships beside the program")
find_program(TARNEX_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
find_program(TARNEX_WIDL x86_64-w64-mingw32-widl REQUIRED)

include_directories(${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/resources)
include_directories(SYSTEM ${TARNEX_OPENSSL_DIR}/include)

# What a sandbox gets as its bin folder.
set(TARNEX_PRODUCT_DIR ${PROJECT_BINARY_DIR}/product)
