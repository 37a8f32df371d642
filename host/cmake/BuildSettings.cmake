# Reads the settings of the build and turns them into compile-time constants.
if(NOT KORVEL_CONFIG OR NOT EXISTS "${KORVEL_CONFIG}")
    message(FATAL_ERROR "KORVEL_CONFIG must name the settings file of the build (config/local.json)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVEL_CONFIG}")
file(READ "${KORVEL_CONFIG}" _korvel_settings)

string(JSON KORVEL_PROFILE GET "${_korvel_settings}" profile)
string(JSON KORVEL_DESKTOP_ORIGIN GET "${_korvel_settings}" desktopOrigin)
string(JSON KORVEL_MANIFEST_URL GET "${_korvel_settings}" updater manifestUrl)
string(JSON KORVEL_PUBLIC_KEY GET "${_korvel_settings}" updater publicKey)
string(JSON KORVEL_SIGN_IN_ORIGIN GET "${_korvel_settings}" identity hostedDomain)
# Where the tests start the local service: the profile's own port (only local profiles have one).
string(JSON KORVEL_LOCAL_SERVICE_PORT ERROR_VARIABLE _korvel_no_local_service GET "${_korvel_settings}" localService port)
if(_korvel_no_local_service)
    set(KORVEL_LOCAL_SERVICE_PORT 0)
endif()
string(JSON KORVEL_SERVICE_ORIGIN GET "${_korvel_settings}" serviceApiOrigin)
# Optional: where the service's export-file addresses point when not at the service itself.
set(KORVEL_FILE_ORIGINS "")
string(JSON _korvel_file_origin_count ERROR_VARIABLE _korvel_no_file_origins
       LENGTH "${_korvel_settings}" fileOrigins)
if(NOT _korvel_no_file_origins AND _korvel_file_origin_count GREATER 0)
    math(EXPR _korvel_last "${_korvel_file_origin_count} - 1")
    foreach(_korvel_index RANGE ${_korvel_last})
        string(JSON _korvel_origin GET "${_korvel_settings}" fileOrigins ${_korvel_index})
        string(APPEND KORVEL_FILE_ORIGINS " ${_korvel_origin}")
    endforeach()
    string(STRIP "${KORVEL_FILE_ORIGINS}" KORVEL_FILE_ORIGINS)
endif()

# Without a configured key (the local profile) the build makes its own key pair, so the
# local update feed can be signed while no secret key ever enters the repository.
set(KORVEL_UPDATE_KEY_DIR "${CMAKE_BINARY_DIR}/update-key")
if(KORVEL_PUBLIC_KEY STREQUAL "")
    if(NOT KORVEL_PROFILE STREQUAL "local")
        message(FATAL_ERROR "updater.publicKey is empty in a '${KORVEL_PROFILE}' build")
    endif()
    if(NOT EXISTS "${KORVEL_UPDATE_KEY_DIR}/minisign.pub")
        find_program(MINISIGN minisign REQUIRED)
        file(MAKE_DIRECTORY "${KORVEL_UPDATE_KEY_DIR}")
        execute_process(
            COMMAND "${MINISIGN}" -G -W -p "${KORVEL_UPDATE_KEY_DIR}/minisign.pub"
                    -s "${KORVEL_UPDATE_KEY_DIR}/minisign.key"
            RESULT_VARIABLE _korvel_keygen OUTPUT_QUIET)
        if(NOT _korvel_keygen EQUAL 0)
            message(FATAL_ERROR "minisign could not generate the local update key")
        endif()
    endif()
    execute_process(COMMAND base64 -w0 "${KORVEL_UPDATE_KEY_DIR}/minisign.pub"
                    OUTPUT_VARIABLE KORVEL_PUBLIC_KEY RESULT_VARIABLE _korvel_b64)
    if(NOT _korvel_b64 EQUAL 0)
        message(FATAL_ERROR "could not encode the local update key")
    endif()
endif()

# Writes a source file that defines the settings compiled into one executable.
function(korvel_settings_source out manifest_url service_origin)
    set(KORVEL_SETTINGS_MANIFEST_URL "${manifest_url}")
    set(KORVEL_SETTINGS_SERVICE_ORIGIN "${service_origin}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/CompiledSettings.cpp.in" "${out}" @ONLY)
endfunction()
message(STATUS "Korvel profile ${KORVEL_PROFILE}, manifest ${KORVEL_MANIFEST_URL}")
