# One place for how a library or a program of the project is built: its
# warnings, its floating-point flags (set for the whole tree in the top
# CMakeLists.txt), where its headers are, and how a program is linked.

# True when the compiler flags ask for a sanitizer, the project's own option
# or a user's CMAKE_CXX_FLAGS: a static link would then break the program.
if(VESCURVE_SANITIZE OR VESCURVE_FUZZ OR "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
  set(VESCURVE_SANITIZED ON)
else()
  set(VESCURVE_SANITIZED OFF)
endif()

# vescurve_library(NAME SOURCES ... [PUBLIC libs] [PRIVATE libs])
# The static library vescurve_NAME, alias vescurve::NAME: its installed
# headers in include/, its own in src/ (reachable by the tests through
# vescurve_NAME_internal).
function(vescurve_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(t vescurve_${name})
  add_library(${t} STATIC ${L_SOURCES})
  target_include_directories(${t}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${t} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  target_compile_options(${t} PRIVATE ${VESCURVE_STRICT_WARNINGS})
  target_compile_features(${t} PUBLIC cxx_std_20)
  set_target_properties(${t} PROPERTIES EXPORT_NAME ${name})
  add_library(vescurve::${name} ALIAS ${t})
  add_library(${t}_internal INTERFACE)
  target_include_directories(${t}_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${t}_internal INTERFACE ${t})
endfunction()

# vescurve_program_library(TARGET SOURCES ... PUBLIC libs)
# A program's own units as a static library that only the program, its tests
# and its fuzzer reach: its headers stay in its folder, which TARGET_internal
# gives them.
function(vescurve_program_library t)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC" ${ARGN})
  add_library(${t} STATIC ${L_SOURCES})
  target_link_libraries(${t} PUBLIC ${L_PUBLIC})
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${t} PRIVATE ${VESCURVE_STRICT_WARNINGS})
  add_library(${t}_internal INTERFACE)
  target_include_directories(${t}_internal INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${t}_internal INTERFACE ${t})
endfunction()

# vescurve_program(NAME SOURCES ... LIBS ... [LINK static-pie|static-runtime])
# A program: static-pie links everything in, static-runtime only the C++
# runtime.  Under a sanitizer neither.
function(vescurve_program name)
  cmake_parse_arguments(P "" "LINK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${VESCURVE_STRICT_WARNINGS})
  if(NOT VESCURVE_SANITIZED AND NOT EMSCRIPTEN)
    if(P_LINK STREQUAL "static-pie")
      target_link_options(${name} PRIVATE -static-pie)
    elseif(P_LINK STREQUAL "static-runtime")
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()
