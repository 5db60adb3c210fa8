# Installation: the library with its public headers, a CMake package
# (find_package(velkor) -> velkor::velkorcore) and a pkg-config file.
# Programs and the Python module install themselves in their own folders.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(velkorcore INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS velkorcore EXPORT velkorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every area's include/ folder as a whole, so that new public headers are
# installed without touching this file.
foreach(area IN ITEMS . ${VELKOR_AREAS})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${area}/include)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${area}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
endforeach()

set(VELKOR_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkor)
install(EXPORT velkorTargets NAMESPACE velkor:: DESTINATION ${VELKOR_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velkorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velkorConfig.cmake INSTALL_DESTINATION ${VELKOR_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkorConfig.cmake ${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  DESTINATION ${VELKOR_CMAKE_INSTALL_DIR})

# The pkg-config file names its folders relative to itself, so that it stays
# right under whatever prefix `cmake --install --prefix` chooses. The run path
# lets a program built with it start without ldconfig or LD_LIBRARY_PATH.
set(VELKOR_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VELKOR_PC_PREFIX /${VELKOR_PKGCONFIG_INSTALL_DIR} /)
string(REGEX REPLACE "/$" "" VELKOR_PC_PREFIX "${VELKOR_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velkor.pc.in ${PROJECT_BINARY_DIR}/velkor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velkor.pc DESTINATION ${VELKOR_PKGCONFIG_INSTALL_DIR})
