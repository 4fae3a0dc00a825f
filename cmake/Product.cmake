# What a host gets: the shared library, the managed assembly, and their installation.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(header_dir ${CMAKE_INSTALL_INCLUDEDIR}/StreamClient)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/StreamClient)
set(exports ${CMAKE_CURRENT_LIST_DIR}/exports.map)

add_library(StreamClient SHARED $<TARGET_OBJECTS:StreamClientCode>)
add_library(StreamClient::StreamClient ALIAS StreamClient)
target_link_libraries(StreamClient PRIVATE StreamClientCode)
target_sources(StreamClient PUBLIC FILE_SET HEADERS FILES
    StreamClient/StreamClient.h
    StreamCommon/StreamTypes.h
    ManagedWrapper/StreamClientApi.h
    EtwLogging/EtwProvider.h
    EtwLogging/EtwWriter.h
    EtwLogging/ILogWriter.h
    EtwLogging/LoggerNames.h
    EtwLogging/LoggerVariables.h
    Platform/Guid.h)
target_compile_features(StreamClient PUBLIC cxx_std_20)
set_target_properties(StreamClient PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} LINK_DEPENDS ${exports})
# nodelete: the thread that has reported a failure may still be on its way out when the host unloads us.
target_link_options(StreamClient PRIVATE LINKER:--version-script=${exports},--no-undefined,-z,nodelete)

file(GLOB managed_sources CONFIGURE_DEPENDS ManagedWrapper/*.cs)
set(managed ${PROJECT_BINARY_DIR}/ClientWrapperCLI)
add_csharp(ClientWrapperCLI ClientWrapperCLI.dll
    SOURCES ${managed_sources} OPTIONS -target:library -doc:${managed}.xml BYPRODUCTS ${managed}.xml)

install(TARGETS StreamClient EXPORT StreamClientConfig FILE_SET HEADERS DESTINATION ${header_dir})
install(FILES ${managed}.dll ${managed}.xml DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(EXPORT StreamClientConfig NAMESPACE StreamClient:: DESTINATION ${package_dir})
write_basic_package_version_file(StreamClientConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/StreamClientConfigVersion.cmake DESTINATION ${package_dir})

# Relative to the file itself, so that it holds wherever the prefix ends up.
file(RELATIVE_PATH pc_to_headers ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR}/StreamClient)
configure_file(${CMAKE_CURRENT_LIST_DIR}/StreamClient.pc.in StreamClient.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/StreamClient.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
