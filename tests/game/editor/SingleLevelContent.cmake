# A content tree for a scripted editor run whose level folder holds one level,
# so that the editor's level list has a single row wherever the file system
# puts its entries: every entry of CONTENT is linked, except Tarrow/Levels,
# which holds links to the level's picture and object file only.
#
#   include(SingleLevelContent.cmake)
#   single_level_content(<new content folder> <content dir> <level name>)
function(single_level_content destination content level)
  file(REMOVE_RECURSE "${destination}")
  file(MAKE_DIRECTORY "${destination}/Tarrow/Levels")
  foreach(folder "" "Tarrow/")
    file(GLOB entries RELATIVE "${content}/${folder}" "${content}/${folder}*")
    foreach(entry IN LISTS entries)
      if(NOT "${folder}${entry}" MATCHES "^(Tarrow|Tarrow/Levels)$")
        file(CREATE_LINK "${content}/${folder}${entry}" "${destination}/${folder}${entry}" SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  foreach(extension png xml)
    set(file "Tarrow/Levels/${level}.${extension}")
    if(NOT EXISTS "${content}/${file}")
      message(FATAL_ERROR "single_level_content: ${content}/${file} is missing")
    endif()
    file(CREATE_LINK "${content}/${file}" "${destination}/${file}" SYMBOLIC)
  endforeach()
endfunction()
