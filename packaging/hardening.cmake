# The hardening a Debian package's programs are built with, for every
# program of the build: stack protector, stack-clash protection, control-flow
# protection where the compiler has it, format-string checks, read-only
# relocations bound at start (relro, BIND_NOW), PIE, and fortified libc
# calls in the optimised build types.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# The flags dpkg-buildflags adds for hardening=+all: what it gives with all
# hardening on and not with all of it off, so that its optimisation, debug
# and path-mapping flags stay the build type's own. Older dpkg leaves out
# some that newer dpkg names; the built-in list below fills those in.
function(karvo_dpkg_hardening_flags out kind)
  set(${out} "" PARENT_SCOPE)
  find_program(KARVO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT KARVO_DPKG_BUILDFLAGS)
    return()
  endif()
  foreach(setting on off)
    if(setting STREQUAL "on")
      set(options hardening=+all)
    else()
      set(options hardening=-all)
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${options}
        ${KARVO_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
    if(NOT rc EQUAL 0)
      return()
    endif()
    separate_arguments(flags_${setting} UNIX_COMMAND "${flags}")
  endforeach()
  if(flags_off)
    list(REMOVE_ITEM flags_on ${flags_off})
  endif()
  set(${out} ${flags_on} PARENT_SCOPE)
endfunction()

# Sets KARVO_HARDENING_COMPILE, KARVO_HARDENING_FORTIFY and
# KARVO_HARDENING_LINK, and the PIE of every program.
function(karvo_hardening_flags)
  karvo_dpkg_hardening_flags(dpkg_cpp CPPFLAGS)
  karvo_dpkg_hardening_flags(dpkg_cxx CXXFLAGS)
  karvo_dpkg_hardening_flags(dpkg_ld LDFLAGS)
  if(dpkg_cpp OR dpkg_cxx OR dpkg_ld)
    set(source "dpkg-buildflags and the built-in list")
  else()
    set(source "the built-in list (no dpkg-buildflags here)")
  endif()

  # Fortify is a preprocessor definition; the one dpkg-buildflags names wins.
  set(fortify "")
  foreach(flag ${dpkg_cpp})
    if(flag MATCHES "^-D(_FORTIFY_SOURCE=.*)")
      set(fortify ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT fortify)
    set(fortify _FORTIFY_SOURCE=2)
  endif()

  # The code-generation flags where the compiler has them (control-flow
  # protection is x86's alone), the format checks everywhere.
  set(compile ${dpkg_cxx})
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection
      -Wformat -Werror=format-security)
    list(FIND compile ${flag} known)
    if(NOT known EQUAL -1)
      continue()
    endif()
    if(flag MATCHES "^-f")
      string(MAKE_C_IDENTIFIER "KARVO_CXX_HAS${flag}" has)
      check_cxx_compiler_flag(${flag} ${has})
      if(NOT ${has})
        continue()
      endif()
    endif()
    list(APPEND compile ${flag})
  endforeach()
  set(link ${dpkg_ld})
  foreach(flag -Wl,-z,relro -Wl,-z,now)
    list(FIND link ${flag} known)
    if(known EQUAL -1)
      list(APPEND link ${flag})
    endif()
  endforeach()

  check_pie_supported(OUTPUT_VARIABLE pie_message LANGUAGES CXX)
  if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(WARNING "The programs are not linked as PIE: ${pie_message}")
  endif()
  string(JOIN " " shown -D${fortify} ${compile} ${link})
  message(STATUS "Hardening from ${source}: ${shown}")
  set(KARVO_HARDENING_FORTIFY ${fortify} PARENT_SCOPE)
  set(KARVO_HARDENING_COMPILE ${compile} PARENT_SCOPE)
  set(KARVO_HARDENING_LINK ${link} PARENT_SCOPE)
endfunction()

if(KARVO_HARDEN)
  karvo_hardening_flags()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(${KARVO_HARDENING_COMPILE})
  add_link_options(${KARVO_HARDENING_LINK})
  # Fortified calls need the optimiser, and the sanitizers check those
  # calls themselves (their own interceptors stand in for libc's, which
  # fortify would bypass): only the optimised, unsanitised build types.
  if(NOT KARVO_SANITIZE)
    add_compile_definitions(
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${KARVO_HARDENING_FORTIFY}>)
  endif()
endif()
