# Lints the man page PAGE with mandoc and groff (whichever of them MANDOC
# and GROFF name) and touches STAMP when neither has anything to say.
set(clean TRUE)
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint -Wall ${PAGE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(SEND_ERROR "mandoc -Tlint finds problems in ${PAGE}:\n${output}")
    set(clean FALSE)
  endif()
endif()
if(GROFF)
  # For a terminal, and for groff's default (printing) device.
  foreach(device -Tutf8 -Tascii "")
    execute_process(COMMAND ${GROFF} -man -ww -z -rCHECKSTYLE=3 ${device} ${PAGE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output STREQUAL "")
      message(SEND_ERROR "groff -man -ww ${device} warns about ${PAGE}:\n${output}")
      set(clean FALSE)
    endif()
  endforeach()
endif()
if(clean)
  file(TOUCH ${STAMP})
endif()
