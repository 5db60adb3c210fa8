# Run by ctest (see CMakeLists.txt beside this file) with BUILD_DIR,
# PROJECT_DIR, WORK_DIR, GENERATOR, CXX, PYTHON, PYTHON_DIR and LIB_DIR.

function(run)
  string(JOIN " " line ${ARGN})
  message(STATUS "${line}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${line}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# With CMake: find_package(velkor) and velkor::velkorcore.
run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/velkor-consumer)

# With one compiler command and pkg-config.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIB_DIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs velkor
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++20 -O2 -Wall -Wextra -Wshadow -Werror ${PROJECT_DIR}/main.cpp ${flags}
    -o ${WORK_DIR}/velkor-consumer-pkg-config)
run(${WORK_DIR}/velkor-consumer-pkg-config)

# The installed Python module loads the installed library.
set(ENV{PYTHONPATH} ${prefix}/${PYTHON_DIR})
run(${PYTHON} -c [[
import sys, velkor
prefix = sys.argv[1]
assert velkor.__file__.startswith(prefix), velkor.__file__
libraries = {line.split()[-1] for line in open('/proc/self/maps') if 'libvelkorcore' in line}
assert libraries and all(path.startswith(prefix) for path in libraries), libraries
print('velkor', velkor.__version__, 'from', velkor.__file__)
]] ${prefix})
