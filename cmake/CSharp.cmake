find_program(MCS mcs REQUIRED)
find_program(MONO mono REQUIRED)

# Compiles C# against the .NET Framework 4.7.2 API, to a .dll or an .exe beside the native library.
function(add_csharp target file)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;OPTIONS;DEPENDS;BYPRODUCTS")
    set(output ${StreamClient_BINARY_DIR}/${file})
    if(CMAKE_COMPILE_WARNING_AS_ERROR)
        list(APPEND arg_OPTIONS -warnaserror)
    endif()
    add_custom_command(OUTPUT ${output}
        COMMAND ${MCS} -sdk:4.7.2 -optimize -warn:4 -out:${output} ${arg_OPTIONS} ${arg_SOURCES}
        DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
        BYPRODUCTS ${arg_BYPRODUCTS}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# A C# program that uses the managed assembly.
function(add_csharp_host target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;OPTIONS")
    set(assembly ${StreamClient_BINARY_DIR}/ClientWrapperCLI.dll)
    add_csharp(${target} ${target}.exe
        SOURCES ${arg_SOURCES} OPTIONS -reference:${assembly} ${arg_OPTIONS} DEPENDS ClientWrapperCLI ${assembly})
endfunction()
