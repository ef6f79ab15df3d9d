# The layers of the program, lowest first (folders of one level separated by spaces). A folder's code
# includes headers of its own folder and of lower levels only; folders of one level never include
# each other. Between settings and the editors stand two sides that never include each other: the
# window layer (ui, its backends, the resources it draws) and the engine (devlink, sequencer,
# songfiles), each a stack of its own. The driver stands beside the layers on devproto and
# platform only, and only the programs include it.
set(VRL_LAYERS
    "platform"
    "devproto"
    "settings"
    "ui devlink"
    "ui/headless ui/qt sequencer"
    "resources songfiles"
    "eventeditor songeditor"
    "dialogs"
    "shell"
    "app/vrltool app/vrlnpm app/vorlane")
set(VRL_WINDOW_SIDE ui ui/headless ui/qt resources)
set(VRL_ENGINE_SIDE devlink sequencer songfiles)
set(VRL_DRIVER_LAYERS "driver" "driver/host")
# Folders whose include loops are still to be taken apart (cmake/check_cycles.cmake names them).
set(VRL_CYCLES_PENDING)
set(VRL_DRIVER_BASE "platform;devproto")

# vrl_layer_rank(folder out): the level of a folder (levels of VRL_LAYERS count from 0, the driver's
# from 100 on), or -1 when the folder is in no layer.
function(vrl_layer_rank folder out)
  set(rank 0)
  foreach(level IN LISTS VRL_LAYERS)
    string(REPLACE " " ";" members "${level}")
    if(folder IN_LIST members)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  list(FIND VRL_DRIVER_LAYERS "${folder}" d)
  if(d GREATER_EQUAL 0)
    math(EXPR d "100 + ${d}")
    set(${out} ${d} PARENT_SCOPE)
    return()
  endif()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# vrl_layer_side(folder out): 0 for the window layer's folders, 1 for the engine's, -1 otherwise.
function(vrl_layer_side folder out)
  set(${out} -1 PARENT_SCOPE)
  if(folder IN_LIST VRL_WINDOW_SIDE)
    set(${out} 0 PARENT_SCOPE)
  elseif(folder IN_LIST VRL_ENGINE_SIDE)
    set(${out} 1 PARENT_SCOPE)
  endif()
endfunction()

# vrl_layer_allows(from to out): TRUE when code in folder `from` may use folder `to`.
function(vrl_layer_allows from to out)
  set(${out} FALSE PARENT_SCOPE)
  if(from STREQUAL to)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  vrl_layer_rank("${from}" rf)
  vrl_layer_rank("${to}" rt)
  if(rf LESS 0 OR rt LESS 0)
    return()
  endif()
  if(rf GREATER_EQUAL 100)  # the driver: its own lower folders and the base
    if((rt GREATER_EQUAL 100 AND rt LESS rf) OR (to IN_LIST VRL_DRIVER_BASE))
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  if(rt GREATER_EQUAL 100)  # the driver is for the programs only
    if(from MATCHES "^app/")
      set(${out} TRUE PARENT_SCOPE)
    endif()
    return()
  endif()
  # The two sides share levels: code on one side never uses the other.
  vrl_layer_side("${from}" sf)
  vrl_layer_side("${to}" st)
  if(sf GREATER_EQUAL 0 AND st GREATER_EQUAL 0 AND NOT sf EQUAL st)
    return()
  endif()
  if(rt LESS rf)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# vrl_layer_folders(out): every folder of the program's and the driver's layers.
function(vrl_layer_folders out)
  set(folders)
  foreach(level IN LISTS VRL_LAYERS VRL_DRIVER_LAYERS)
    string(REPLACE " " ";" members "${level}")
    list(APPEND folders ${members})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()
