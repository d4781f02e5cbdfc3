function(vn_enable_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow
    -Wcast-qual -Wformat=2 -Wundef -Wnon-virtual-dtor)
  if(VORNALTCORE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
