# ct_add_subdirs(dir ...): add each listed folder, in the given order. Every part is always built: a
# missing folder is a configure error, not a silently smaller game.
function(ct_add_subdirs)
  foreach(dir IN LISTS ARGN)
    add_subdirectory(${dir})
  endforeach()
endfunction()
