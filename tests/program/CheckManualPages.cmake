# Renders each manual page as lintian does and fails on any warning of groff
# or man (an unknown request, a line too long to fit, a bad escape); then
# checks that lortest.1 has the sections a user looks for, and that
# lortest-time.1 shows and describes each of its options.
#
#   cmake -DMAN=man "-DPAGES=packaging/lortest.1;packaging/lortest-time.1"
#         -P cmake/CheckManualPages.cmake
cmake_minimum_required(VERSION 3.20)
set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANROFFSEQ} "")
set(ENV{MANWIDTH} 80)
foreach(page IN LISTS PAGES)
  execute_process(
    COMMAND ${MAN} --warnings -E UTF-8 -l -Tutf8 -Z ${page}
    OUTPUT_QUIET
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page}: man ended with status ${status}:\n${warnings}")
  endif()
  execute_process(COMMAND ${MAN} -E ascii -P cat -l ${page} OUTPUT_VARIABLE text
                  RESULT_VARIABLE status)
  get_filename_component(name ${page} NAME)
  if(name STREQUAL "lortest.1")
    foreach(section NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS
                    "SEE ALSO")
      if(NOT text MATCHES "\n${section}\n")
        message(FATAL_ERROR "${page} has no section ${section}")
      endif()
    endforeach()
    foreach(word "TEST.REZ" "FP-03" "lortest-time\\(1\\)")
      if(NOT text MATCHES "${word}")
        message(FATAL_ERROR "${page} does not mention ${word}")
      endif()
    endforeach()
  endif()
  if(name STREQUAL "lortest-time.1")
    foreach(section SYNOPSIS OPTIONS "EXIT STATUS")
      if(NOT text MATCHES "\n${section}\n")
        message(FATAL_ERROR "${page} has no section ${section}")
      endif()
    endforeach()
    # Every option, in the synopsis and described under OPTIONS; every key of
    # the JSON named.
    foreach(option json out paths min-time version help)
      if(NOT
         text
         MATCHES
         "SYNOPSIS\n([^\n]*\n)*[^\n]*--${option}[^\n]*\n.*\nDESCRIPTION\n.*\nOPTIONS\n.*\n       --${option}"
      )
        message(FATAL_ERROR "${page} does not document --${option}")
      endif()
    endforeach()
    foreach(
      key
      schema
      context
      benchmarks
      date
      host_name
      executable
      processor
      num_cpus
      caches
      num_sharing
      load_avg
      compiler
      compiler_flags
      build_type
      processor_paths
      program_path
      run_type
      iterations
      sweeps
      time_unit
      median
      mean
      stddev
      speed_up
      samples)
      if(NOT text MATCHES "\"${key}\"")
        message(FATAL_ERROR "${page} does not name the JSON's key ${key}")
      endif()
    endforeach()
  endif()
  message(STATUS "${page}: no warnings")
endforeach()
