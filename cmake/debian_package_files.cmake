# Run by CPack on the Debian package's staged files, before it packs them:
# what Debian's tools do for a package, and a plain install does not need.
# The man page is compressed (gzip -n: no name or time in it, the same
# bytes on every build), the package gets its copyright file and, being a
# native package, a changelog.gz in Debian's own format.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE pages ${stage}/*/share/man/man1/zelbor.1)
file(GLOB_RECURSE readmes ${stage}/*/share/doc/zelbor/README.md)
list(LENGTH pages page_count)
list(LENGTH readmes readme_count)
if(NOT page_count EQUAL 1 OR NOT readme_count EQUAL 1)
  message(FATAL_ERROR "the staged package lacks its man page or README under ${stage}")
endif()

find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9 -n -f ${pages} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${pages}")
endif()

get_filename_component(docs ${readmes} DIRECTORY)
file(COPY_FILE ${CPACK_ZELBOR_COPYRIGHT} ${docs}/copyright)
file(CHMOD ${docs}/copyright PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(WRITE ${docs}/changelog
  "zelbor (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Version ${CPACK_PACKAGE_VERSION}; what it changed is in\n"
  "    /usr/share/doc/zelbor/CHANGELOG.md.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${CPACK_ZELBOR_RELEASE_DATE}\n")
execute_process(COMMAND ${GZIP} -9 -n -f ${docs}/changelog RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${docs}/changelog")
endif()
