# The documents name the installed files by their paths, so they are made
# for the prefix they are installed under: at configure time for the help
# page beside the built program, and again at install time, where
# CMAKE_INSTALL_PREFIX is that of the installation (cmake --install
# --prefix DIR, or /usr in the Debian packages).

# The absolute form of an install folder: as given when absolute, else
# under prefix.
function(karvo_full_dir out prefix dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Makes target from the template source, its @KARVO_...@ names filled in
# for prefix. The folders come in KARVO_BINDIR_IN, KARVO_DATADIR_IN and
# KARVO_SYSCONFDIR_IN as the install rules give them (relative or absolute).
function(karvo_configure_doc source target prefix)
  karvo_full_dir(KARVO_BINDIR "${prefix}" "${KARVO_BINDIR_IN}")
  karvo_full_dir(KARVO_DATADIR "${prefix}" "${KARVO_DATADIR_IN}")
  # The man pages write their paths with roff's hyphens.
  string(REPLACE "-" "\\-" KARVO_ROFF_DATADIR "${KARVO_DATADIR}")
  configure_file("${source}" "${target}" @ONLY)
endfunction()

function(karvo_gzip source target)
  # -n: no name and no time stamp, so the same text gives the same bytes.
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${source} failed (${rc}); gzip is needed to install the manual pages")
  endif()
endfunction()

# Installs the documents of one package under CMAKE_INSTALL_PREFIX:
# KARVO_MAN_PAGES (templates in docs/man, gzipped), the help page when
# KARVO_HELP_PAGE is set, and share/doc/KARVO_PACKAGE with the copyright,
# the gzipped changelog and (when KARVO_README is set) the gzipped README, and under /usr lintian's overrides. KARVO_WORK is a folder of the build tree for what
# is made on the way.
function(karvo_install_docs)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  set(work "${KARVO_WORK}/${KARVO_PACKAGE}")
  file(MAKE_DIRECTORY "${work}")
  karvo_full_dir(mandir "${prefix}" "${KARVO_MANDIR_IN}")
  karvo_full_dir(datadir "${prefix}" "${KARVO_DATADIR_IN}")
  foreach(page ${KARVO_MAN_PAGES})
    karvo_configure_doc("${KARVO_SOURCE}/docs/man/${page}.in" "${work}/${page}" "${prefix}")
    karvo_gzip("${work}/${page}" "${work}/${page}.gz")
    file(INSTALL "${work}/${page}.gz" DESTINATION "${mandir}/man1")
  endforeach()
  if(KARVO_HELP_PAGE)
    karvo_configure_doc("${KARVO_SOURCE}/docs/help/karvo.html.in" "${work}/karvo.html" "${prefix}")
    file(INSTALL "${work}/karvo.html" DESTINATION "${datadir}/karvo-scan")
  endif()
  set(KARVO_PACKAGE_NAME "${KARVO_PACKAGE}")
  configure_file("${KARVO_SOURCE}/packaging/changelog.in" "${work}/changelog.Debian" @ONLY)
  karvo_gzip("${work}/changelog.Debian" "${work}/changelog.Debian.gz")
  configure_file("${KARVO_SOURCE}/packaging/copyright.in" "${work}/copyright" @ONLY)
  file(INSTALL "${work}/copyright" "${work}/changelog.Debian.gz"
    DESTINATION "${datadir}/doc/${KARVO_PACKAGE}")
  # The README, which the messages, the help page and the manual page point
  # to, gzipped as Debian keeps its documents.
  if(KARVO_README)
    karvo_gzip("${KARVO_SOURCE}/README.md" "${work}/README.md.gz")
    file(INSTALL "${work}/README.md.gz" DESTINATION "${datadir}/doc/${KARVO_PACKAGE}")
  endif()
  # lintian reads its overrides only from the system's own /usr.
  if(datadir STREQUAL "/usr/share")
    configure_file("${KARVO_SOURCE}/packaging/lintian-overrides.in" "${work}/lintian-overrides" @ONLY)
    # Then those of this package alone: an override of a tag that the
    # package does not have is reported by lintian itself.
    set(own "${KARVO_SOURCE}/packaging/${KARVO_PACKAGE}.lintian-overrides")
    if(EXISTS "${own}")
      file(READ "${own}" overrides)
      file(APPEND "${work}/lintian-overrides" "${overrides}")
    endif()
    file(INSTALL "${work}/lintian-overrides" DESTINATION "${datadir}/lintian/overrides"
      RENAME "${KARVO_PACKAGE}")
  endif()
endfunction()
