# The show as WebAssembly on a web page (scripts/web.sh builds it with emcmake). The same
# folders as the native build, with the web page's backend (src/platform/web*.cpp) in
# place of the window and the audio device, and no capture sinks (src/capture/ is not
# built here); libxmp comes from its Debian source, compiled by the same script
# (MODE13_XMP_PREFIX).
set(MODE13_XMP_PREFIX "" CACHE PATH "Where the WebAssembly build of libxmp is installed")
if(NOT EXISTS "${MODE13_XMP_PREFIX}/lib/libxmp.a")
  message(FATAL_ERROR "no WebAssembly libxmp under MODE13_XMP_PREFIX='${MODE13_XMP_PREFIX}'")
endif()

# The native build's window, audio device and frame files have no place on the page.
set(mode13_native_only live.cpp live_audio.cpp window.cpp indexed_png.cpp)

add_compile_options(-include ${CMAKE_SOURCE_DIR}/web/compat.h)

# WebAssembly features every current browser has, named one by one from the first
# WebAssembly (-mcpu=mvp: a newer LLVM's default target brings features of its own):
# mutable globals, 128-bit vectors (the loops the compiler vectorises and the blits'
# vector types become SIMD instructions, not lane-by-lane code; -ffp-contract=off still
# keeps every float operation as written, so the frames are the native ones),
# memory.copy and memory.fill for memcpy and memset, and sign-extension instructions.
# Float-to-int conversion stays the checked kind: out of range it gives INT_MIN, as the
# native conversion does, where the saturating one would not. scripts/web.sh reads
# this line to compile libxmp with the same.
set(mode13_wasm_features -mcpu=mvp -mmutable-globals -msimd128 -mbulk-memory -msign-ext)
add_compile_options(${mode13_wasm_features})
add_link_options(${mode13_wasm_features})
# The C library and C++ runtime come as bitcode without a target of their own: the
# link-time code generator would give them its default target's features, which for a
# newer LLVM take in reference types and multiple return values.
add_link_options(-Wl,-mllvm,-mattr=-reference-types -Wl,-mllvm,-mattr=-multivalue)

# Link-time optimisation: the small helpers of one folder inline into the loops of another
# (the rasteriser's edges into its spans, the table remaps into the sequences), which the
# page measured some 5 to 10 % faster. Float arithmetic stays as written: -ffp-contract=off
# leaves no multiply-add to fuse at link time, and WebAssembly has no fused one anyway.
add_compile_options(-flto)
add_link_options(-flto)

set(MODE13_SUBSYSTEMS platform gfx show data engine toolkit kernels parts entry)
set(mode13_objects)
foreach(sub IN LISTS MODE13_SUBSYSTEMS)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${sub}/*.cpp)
  if(sub STREQUAL "platform")
    foreach(name IN LISTS mode13_native_only)
      list(FILTER sources EXCLUDE REGEX "/src/platform/${name}$")
    endforeach()
  endif()
  add_library(m13_${sub} OBJECT ${sources})
  target_include_directories(m13_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  list(APPEND mode13_objects $<TARGET_OBJECTS:m13_${sub}>)
endforeach()
target_include_directories(m13_platform PRIVATE ${MODE13_XMP_PREFIX}/include ${CMAKE_BINARY_DIR}/generated)
add_dependencies(m13_platform mode13_version)
target_compile_definitions(m13_platform PRIVATE LIBXMP_STATIC)

add_executable(mode13 web/main.cpp ${mode13_objects})
target_include_directories(mode13 PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mode13 PRIVATE ${MODE13_XMP_PREFIX}/lib/libxmp.a)
# Asyncify lets the show's blocking frame loop yield to the browser at each refresh: the
# show yields only in pageWait, but Asyncify takes every indirect call for one that may
# reach it, and so instruments most of the program (every caller of operator new, which
# calls its handler through a pointer, to start with). These never have pageWait below
# them: the allocator, libxmp (loaders, players and mixers call only libxmp and libc),
# the C library's stdio and qsort, and the C++ runtime's type matching. Left out, their
# callers are left out too unless another path reaches pageWait; the wasm is a quarter
# smaller.
set(mode13_never_yield
  "operator new*" "xmp_*" "libxmp_*" "hio_*" "pw_*" umx_load
  __fwritex __overflow __toread __uflow __vfprintf_internal printf_core pop_arg
  fflush fclose fread __fseeko_unlocked __ftello_unlocked sift trinkle "__cxxabiv1::*")
list(JOIN mode13_never_yield "\n" never_yield_lines)
set(never_yield_file ${CMAKE_BINARY_DIR}/asyncify_never_yield.txt)
file(CONFIGURE OUTPUT ${never_yield_file} CONTENT "${never_yield_lines}\n")
set_property(TARGET mode13 APPEND PROPERTY LINK_DEPENDS ${never_yield_file})
# The page fetches the data files, then calls main itself (after the Play click, or at once
# for one frame on virtual time). The show runs once per process, so every show on the
# page is a fresh instance: mode13.js defines createMode13(), which makes one.
target_link_options(mode13 PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=['pageWait']"
  -sASYNCIFY_REMOVE=@${never_yield_file}
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  -sMODULARIZE=1 -sEXPORT_NAME=createMode13
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']")
