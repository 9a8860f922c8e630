# Installs the build into a scratch prefix and checks what lands there: the
# interpreter (which must run a program), the manual page, every page of the
# manual with every file its pages link to, and every module of the standard
# library.
# Run by ctest: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DBINDIR=... -DMANDIR=...
#   -DDOCDIR=... -DDATADIR=... -P install_check.cmake
set(prefix ${BUILD_DIR}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

function(expect_installed path)
  if(NOT EXISTS ${prefix}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

expect_installed(${BINDIR}/orva)
expect_installed(${MANDIR}/man1/orva.1)
file(GLOB pages RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/*.md)
foreach(page IN LISTS pages)
  expect_installed(${DOCDIR}/${page})
  # Links to other files, not to a place on the same page or on the web. The
  # brackets go first: they would group the elements of a CMake list.
  file(READ ${prefix}/${DOCDIR}/${page} text)
  string(REPLACE "](" "<link>" text "${text}")
  string(REGEX MATCHALL "<link>[^][()#;\n ]+" links "${text}")
  foreach(link IN LISTS links)
    string(REPLACE "<link>" "" target "${link}")
    if(NOT target MATCHES "^[a-z]+:")
      expect_installed(${DOCDIR}/${target})
    endif()
  endforeach()
endforeach()
file(GLOB modules RELATIVE ${SOURCE_DIR}/lib ${SOURCE_DIR}/lib/*.ORVA)
foreach(module IN LISTS modules)
  expect_installed(${DATADIR}/orva/lib/${module})
endforeach()

set(folder ${prefix}/run)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${folder}/main.ORVA "$print$(\"installed\")\n")
execute_process(COMMAND ${prefix}/${BINDIR}/orva WORKING_DIRECTORY ${folder} INPUT_FILE /dev/null
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\ninstalled\n$")
  message(FATAL_ERROR "the installed orva did not run a program (${rc}): ${out}")
endif()
file(REMOVE_RECURSE ${prefix})
