# Run at every build (cmake -P): writes the version source with the revision
# of the checkout, touching it only when the revision changed. Outside a
# checkout of its own, or without git, the revision is empty.
# Takes SOURCE_DIR, TEMPLATE, OUTPUT and PROJECT_VERSION.
set(KELVARA_REVISION "")
if(EXISTS "${SOURCE_DIR}/.git")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
      OUTPUT_VARIABLE KELVARA_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      set(KELVARA_REVISION "")
    endif()
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
