# The engine as a package under the install prefix: the headers under include/loamwick, one
# static library per subsystem, a CMake package whose loamwick::loamwick carries the include
# directories, C++20 and the system libraries, and loamwick.pc for pkg-config. Component
# "development" is all of that; the programs install as component "runtime".
include(CMakePackageConfigHelpers)
set(loamwick_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/loamwick")

set(loamwick_libraries "")
set(loamwick_pc_libs "")
foreach(subsystem IN LISTS LOAMWICK_SUBSYSTEMS)
  set_target_properties(loamwick_${subsystem} PROPERTIES EXPORT_NAME ${subsystem})
  list(APPEND loamwick_libraries loamwick_${subsystem})
  # A static library comes before those it uses: the upper subsystems first.
  string(PREPEND loamwick_pc_libs "-lloamwick_${subsystem} ")
endforeach()
string(STRIP "${loamwick_pc_libs}" loamwick_pc_libs)
set_target_properties(loamwick_sdl PROPERTIES EXPORT_NAME sdl)

install(TARGETS loamwick loamwick_sdl ${loamwick_libraries} EXPORT loamwickTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/src/loamwick/"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/loamwick" COMPONENT development
        FILES_MATCHING PATTERN "*.hpp")
install(EXPORT loamwickTargets NAMESPACE loamwick:: DESTINATION "${loamwick_package_dir}"
        COMPONENT development)

configure_package_config_file("${CMAKE_SOURCE_DIR}/cmake/loamwickConfig.cmake.in"
  "${CMAKE_BINARY_DIR}/cmake/loamwickConfig.cmake" INSTALL_DESTINATION "${loamwick_package_dir}")
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/cmake/loamwickConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${CMAKE_BINARY_DIR}/cmake/loamwickConfig.cmake"
              "${CMAKE_BINARY_DIR}/cmake/loamwickConfigVersion.cmake"
              "${CMAKE_SOURCE_DIR}/cmake/loamwick_sdl_image.cmake"
        DESTINATION "${loamwick_package_dir}" COMPONENT development)

# The .pc file finds the prefix from its own place, so the installed tree can be moved.
file(RELATIVE_PATH loamwick_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" loamwick_pc_to_prefix "${loamwick_pc_to_prefix}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/loamwick.pc.in" "${CMAKE_BINARY_DIR}/cmake/loamwick.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/cmake/loamwick.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)

# How the examples and the install test build a program against the installed package: with this
# build's compiler, launcher and flags under the same build type, so that a program of the
# sanitized build is sanitized like the engine it links.
string(TOUPPER "${CMAKE_BUILD_TYPE}" loamwick_build_type)
set(LOAMWICK_CONSUMER_CXX_FLAGS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${loamwick_build_type}}")
set(LOAMWICK_CONSUMER_LINK_FLAGS
  "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${loamwick_build_type}}")
set(LOAMWICK_CONSUMER_CMAKE_ARGS
  "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
  "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
  "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
  "-DCMAKE_CXX_FLAGS_${loamwick_build_type}=${CMAKE_CXX_FLAGS_${loamwick_build_type}}"
  "-DCMAKE_EXE_LINKER_FLAGS_${loamwick_build_type}=${CMAKE_EXE_LINKER_FLAGS_${loamwick_build_type}}")
