# cmake -DSOURCE_DIR=<planted tree> -DCHECKER=<check_cycles.cmake> -P expect_loop_refused.cmake:
# the loop check must fail on the planted tree and name its one loop, and nothing else.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CHECKER}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the loop check passed a tree with an include loop:\n${all}")
endif()
string(FIND "${all}" "sequencer: include cycle among alpha -> beta, beta -> alpha" at)
if(at LESS 0)
  message(FATAL_ERROR "the loop of alpha and beta was not named:\n${all}")
endif()
string(REGEX MATCHALL "include cycle among" found "${all}")
list(LENGTH found n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "named ${n} loops instead of 1 (gamma or ui taken for one?):\n${all}")
endif()
