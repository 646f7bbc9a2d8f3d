# Checks what liboskel.so shows the dynamic linker: it defines exactly its
# three functions and needs only the C and C++ runtimes and Highway (and a
# sanitizer's runtime when built with one).
#   cmake -DLIBRARY=... -DNM=... -DREADELF=... [-DSANITIZED=ON] -P check_dynamic_section.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(defined)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND defined ${name})
endforeach()
list(SORT defined)
set(expected
  _ZN12vmOskel_v1_211OskelEngine6CreateEPPS0_
  _ZN12vmOskel_v1_211OskelEngine7DestroyEPS0_
  _ZN12vmOskel_v1_215GetOskelVersionEv)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "defined symbols: ${defined}\nexpected only: ${expected}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY}
  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" entries "${dynamic}")
set(allowed "^lib(c|m|stdc\\+\\+|gcc_s|hwy)\\.so\\.[0-9]+$")
if(SANITIZED)
  set(allowed "^lib(c|m|stdc\\+\\+|gcc_s|hwy|asan|ubsan|tsan)\\.so\\.[0-9]+$")
endif()
set(needed)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" library "${entry}")
  list(APPEND needed ${library})
  if(NOT library MATCHES "${allowed}")
    message(FATAL_ERROR "liboskel.so needs ${library}")
  endif()
endforeach()
foreach(library libc.so.6 libstdc++.so.6)
  if(NOT library IN_LIST needed)
    message(FATAL_ERROR "the dynamic section lists no ${library}: ${needed}")
  endif()
endforeach()
string(REGEX MATCH "Library soname: \\[([^]]+)\\]" soname "${dynamic}")
if(NOT CMAKE_MATCH_1 STREQUAL "liboskel.so.1")
  message(FATAL_ERROR "soname is '${CMAKE_MATCH_1}', not liboskel.so.1")
endif()
message(STATUS "exports: ${defined}; needs: ${needed}")
