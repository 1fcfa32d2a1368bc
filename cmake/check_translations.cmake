# Checks the translation PO with msgfmt --check (MSGFMT) and touches STAMP
# when msgfmt finds nothing to say, warnings included.
execute_process(COMMAND ${MSGFMT} --check --output-file=/dev/null ${PO}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "msgfmt --check finds problems in ${PO}:\n${output}")
endif()
file(TOUCH ${STAMP})
