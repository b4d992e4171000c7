# `cmake --build <dir> --target run_examples` converts, packs, lists and
# dumps the example tables with the programs just built.
add_custom_target(run_examples
  COMMAND bash ${PROJECT_SOURCE_DIR}/examples/run_chain.sh
    $<TARGET_FILE:tabconv> $<TARGET_FILE:tabpack> $<TARGET_FILE:tabpeek>
    $<TARGET_FILE:tabdump> ${PROJECT_BINARY_DIR}/examples
  DEPENDS tabconv tabpack tabpeek tabdump
  USES_TERMINAL
  COMMENT "Running the toolchain on the examples")
