# Warnings are set per target so that consumers of the library never inherit them.
function(tabtools_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TABTOOLS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
