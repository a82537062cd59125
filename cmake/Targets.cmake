# The folders of src/, lowest first. Each is a static library of the same name.
set(TARNEX_FOLDERS platform suite common security statslog netmon package firmware service)

set(TARNEX_SYSTEM_LIBRARIES
    ${TARNEX_OPENSSL_DIR}/lib/libcrypto.a delayimp
    advapi32 crypt32 iphlpapi ole32 oleaut32 secur32 setupapi shell32 user32 uuid wbemuuid)

# The sources in and below a folder.
function(tarnex_sources result folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# Makes the target NAME_imports from NAME.def. With DELAYED the library is loaded at its first call.
function(tarnex_import_library definition)
    cmake_parse_arguments(ARG DELAYED "" "" ${ARGN})
    cmake_path(GET definition STEM name)
    set(kind --output-lib)
    if(ARG_DELAYED)
        set(kind --output-delaylib)
    endif()
    add_custom_command(OUTPUT lib${name}_imports.a DEPENDS ${definition}
        COMMAND ${TARNEX_DLLTOOL} --input-def ${CMAKE_CURRENT_SOURCE_DIR}/${definition} --temp-prefix ${name}_
                ${kind} lib${name}_imports.a)
    add_custom_target(${name}_dlltool DEPENDS lib${name}_imports.a)
    add_library(${name}_imports STATIC IMPORTED GLOBAL)
    set_target_properties(${name}_imports PROPERTIES IMPORTED_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/lib${name}_imports.a)
    add_dependencies(${name}_imports ${name}_dlltool)
    set_property(GLOBAL APPEND PROPERTY TARNEX_IMPORTS ${name}_imports)
endfunction()

# Links a program with the given libraries and then with everything outside. With SIMULATED, simwin.dll comes before
# Windows' own import libraries and so takes over the calls that it exports.
function(tarnex_link target)
    cmake_parse_arguments(ARG SIMULATED "" "" ${ARGN})
    get_property(imports GLOBAL PROPERTY TARNEX_IMPORTS)
    target_link_libraries(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS} $<$<BOOL:${ARG_SIMULATED}>:simwin> ${imports}
        ${TARNEX_SYSTEM_LIBRARIES})
endfunction()

# One link of the service. Every object goes in, whether or not a flow calls it.
function(tarnex_service target folder)
    add_executable(${target} WIN32 $<TARGET_OBJECTS:entry> $<TARGET_OBJECTS:resources>)
    # As a source file it would count only with ENABLE_EXPORTS, which exports every symbol.
    set(exports ${PROJECT_SOURCE_DIR}/resources/Tarnex.def)
    target_link_options(${target} PRIVATE ${exports})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${exports})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME Tarnex RUNTIME_OUTPUT_DIRECTORY ${folder}
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    list(JOIN TARNEX_LIBRARIES "," libraries)
    tarnex_link(${target} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${libraries}>" ${ARGN})
endfunction()

# Copies files into a folder as part of a target.
function(tarnex_copy target folder)
    set(copies)
    foreach(file ${ARGN})
        cmake_path(GET file FILENAME name)
        add_custom_command(OUTPUT ${folder}/${name} DEPENDS ${file}
            COMMAND ${CMAKE_COMMAND} -E copy ${file} ${folder}/${name})
        list(APPEND copies ${folder}/${name})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()
