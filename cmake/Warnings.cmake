# Project-wide compiler settings, applied through raid_settings(<target>).
add_library(raid_flags INTERFACE)
target_compile_options(raid_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough)
if(RAID_WERROR)
  target_compile_options(raid_flags INTERFACE -Werror)
endif()
if(RAID_SANITIZE)
  target_compile_options(raid_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(raid_flags INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(raid_flags INTERFACE ${CMAKE_SOURCE_DIR}/sw_include)

function(raid_settings target)
  target_link_libraries(${target} PRIVATE raid_flags)
endfunction()
