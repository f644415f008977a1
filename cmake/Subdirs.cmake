# ct_add_present_subdirs(dir ...): add each listed folder that has a CMakeLists.txt, in the given order.
function(ct_add_present_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
