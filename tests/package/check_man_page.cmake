# Renders one man page as man(1) does, tables included, and fails on any
# roff warning. Run with cmake -DGROFF=... -DPAGE=... -P check_man_page.cmake.
cmake_minimum_required(VERSION 3.25)

if(NOT GROFF)
  message(FATAL_ERROR "groff was not found: install groff-base")
endif()
# -P-cbou: plain text, without overstruck bold and underline.
execute_process(COMMAND ${GROFF} -t -man -Tutf8 -ww -P-cbou ${PAGE}
  OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "${PAGE} (status ${status}):\n${warnings}")
endif()
if(NOT rendered MATCHES "NAME.*DESCRIPTION.*SEE ALSO")
  message(FATAL_ERROR "${PAGE} lacks NAME, DESCRIPTION or SEE ALSO")
endif()
