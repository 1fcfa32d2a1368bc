# The translations of the full screen: po/LANG.po, one file a language, the
# German texts their sources. The build embeds each file as it stands and
# the compiler reads it, so the program's build needs no gettext; where
# msgfmt is installed (`make test` installs it), every build checks the
# files with msgfmt --check, as translators' tools expect them to pass.
file(GLOB ZELBOR_PO_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
list(SORT ZELBOR_PO_FILES)

set(ZELBOR_TRANSLATIONS_INC ${PROJECT_BINARY_DIR}/generated/screen_translations.inc)
add_custom_command(OUTPUT ${ZELBOR_TRANSLATIONS_INC}
  COMMAND ${CMAKE_COMMAND} -DPO_DIR=${PROJECT_SOURCE_DIR}/po -DOUTPUT=${ZELBOR_TRANSLATIONS_INC}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_translations.cmake
  DEPENDS ${ZELBOR_PO_FILES} ${PROJECT_SOURCE_DIR}/cmake/embed_translations.cmake
  COMMENT "Embedding the translations of the full screen"
  VERBATIM)
add_custom_target(zelbor_translations DEPENDS ${ZELBOR_TRANSLATIONS_INC})
# The dialogs' texts use them, and so does everything above.
add_dependencies(zelbor_dialogs zelbor_translations)
target_include_directories(zelbor_dialogs PUBLIC ${PROJECT_BINARY_DIR}/generated)

find_program(ZELBOR_MSGFMT msgfmt)
if(ZELBOR_MSGFMT)
  # Ninja makes the folders of a command's outputs itself; the Makefile
  # generators do not, and file(TOUCH) makes no folder.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/po)
  set(stamps)
  foreach(po ${ZELBOR_PO_FILES})
    get_filename_component(language ${po} NAME_WE)
    set(stamp ${PROJECT_BINARY_DIR}/po/${language}.po.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DMSGFMT=${ZELBOR_MSGFMT} -DPO=${po} -DSTAMP=${stamp}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_translations.cmake
      DEPENDS ${po} ${PROJECT_SOURCE_DIR}/cmake/check_translations.cmake
      COMMENT "Checking the translation ${language}.po with msgfmt"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(zelbor_translations_checked ALL DEPENDS ${stamps})
else()
  message(STATUS "msgfmt (gettext) not found: the translations are built unchecked")
endif()
