# One row of the CNF corpus: runs satrun with the row's arguments (and
# standard input), checks its exit status and what it printed, and when the
# row says so verifies the printed result against the formula with
# `satrun verify`. Lists arrive joined by '|'.
#
#   [-DOUT=file]  -DSATRUN=path -DEMULATOR=a|b -DARGS=a|b [-DSTDIN=file] -DSTATUS=n
#   [-DOUTPUT=regex] [-DERROR=regex] [-DNOT_ERROR=regex] [-DVERIFY_CNF=file -DVERIFY_STATUS=n
#   -DVERIFY_SAYS=regex] -DWORK=dir
foreach(list EMULATOR ARGS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")
if(NOT DEFINED OUT OR OUT STREQUAL "")
  set(OUT "${WORK}/out")
endif()
set(input_options)
if(DEFINED STDIN AND NOT STDIN STREQUAL "")
  set(input_options INPUT_FILE "${STDIN}")
endif()
# Under an emulator, the processes bench starts run under it too.
if(EMULATOR)
  list(JOIN EMULATOR " " launcher)
  set(ENV{SATRUN_BENCH_LAUNCHER} "${launcher}")
endif()
execute_process(COMMAND ${EMULATOR} "${SATRUN}" ${ARGS} ${input_options}
                OUTPUT_FILE "${OUT}" ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ "${OUT}" out)
set(shown "status ${status}\n--- standard output:\n${out}\n--- standard error:\n${err}")
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "expected status ${STATUS}, got ${shown}")
endif()
if(DEFINED OUTPUT AND NOT OUTPUT STREQUAL "" AND NOT out MATCHES "${OUTPUT}")
  message(FATAL_ERROR "standard output does not match '${OUTPUT}': ${shown}")
endif()
if(DEFINED ERROR AND NOT ERROR STREQUAL "" AND NOT err MATCHES "${ERROR}")
  message(FATAL_ERROR "standard error does not match '${ERROR}': ${shown}")
endif()
if(DEFINED NOT_ERROR AND NOT NOT_ERROR STREQUAL "" AND err MATCHES "${NOT_ERROR}")
  message(FATAL_ERROR "standard error matches '${NOT_ERROR}': ${shown}")
endif()
if(DEFINED VERIFY_CNF AND NOT VERIFY_CNF STREQUAL "")
  execute_process(COMMAND ${EMULATOR} "${SATRUN}" verify --cnf "${VERIFY_CNF}" --solution "${OUT}"
                  OUTPUT_VARIABLE verified ERROR_VARIABLE verify_err RESULT_VARIABLE verify_status)
  if(NOT verify_status STREQUAL VERIFY_STATUS OR NOT verified MATCHES "${VERIFY_SAYS}")
    message(FATAL_ERROR "verify: expected status ${VERIFY_STATUS} and '${VERIFY_SAYS}', got status "
                        "${verify_status}\n${verified}${verify_err}\n--- the result verified:\n${out}")
  endif()
endif()
