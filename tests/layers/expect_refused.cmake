# cmake -DSOURCE_DIR=<planted tree> -DCHECKER=<check_layers.cmake> -P expect_refused.cmake:
# the layer check must fail on the planted tree, name each wrong-way include and nothing else.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CHECKER}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree with wrong-way includes:\n${all}")
endif()
set(refused
    "songfiles/format.cpp: wrong-way include of dialogs/box.h"
    "devlink/link.h: wrong-way include of sequencer/engine.h"
    "eventeditor/list.h: wrong-way include of songeditor/grid.h"
    "ui/window.h: wrong-way include of driver/driver.h"
    "driver/driver.h: wrong-way include of ui/window.h"
    "sequencer/transport.cpp: wrong-way include of ui/window.h"
    "ui/draw.cpp: wrong-way include of sequencer/engine.h")
foreach(line IN LISTS refused)
  string(FIND "${all}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not refused: ${line}\n${all}")
  endif()
endforeach()
string(REGEX MATCHALL "wrong-way include" found "${all}")
list(LENGTH found n)
list(LENGTH refused expected)
if(NOT n EQUAL expected)
  message(FATAL_ERROR "refused ${n} includes instead of ${expected} (an include down the layers too?):\n${all}")
endif()
