# cmake -DLIBS=<a target's link libraries> -DREFUSED=<library> -P expect_not_linked.cmake: fails when
# the target links the refused library.
cmake_minimum_required(VERSION 3.25)
if(REFUSED IN_LIST LIBS)
  message(FATAL_ERROR "${REFUSED} is linked: ${LIBS}")
endif()
