# The Windows program folder (docs/windows.md): <prefix>/bin holds qirvo.exe and qirvo-server.exe,
# the Qt libraries, plugins and QML modules windeployqt copies beside them, and the programs the
# client and the service load or start by name: libmpv-2.dll, ffmpeg.exe, espeak-ng.exe with its
# espeak-ng-data folder. Windows finds a DLL, and QProcess a program given without a path, in the
# executable's own folder first, so nothing needs PATH.
set(QIRVO_WINDOWS_RUNTIME_DIR "" CACHE PATH
    "Folder whose contents (libmpv-2.dll, ffmpeg.exe, espeak-ng.exe, espeak-ng-data/) are installed beside the executables")
if(QIRVO_WINDOWS_RUNTIME_DIR)
    foreach(required IN ITEMS libmpv-2.dll ffmpeg.exe espeak-ng.exe espeak-ng-data)
        if(NOT EXISTS "${QIRVO_WINDOWS_RUNTIME_DIR}/${required}")
            message(FATAL_ERROR "QIRVO_WINDOWS_RUNTIME_DIR has no ${required}")
        endif()
    endforeach()
    install(DIRECTORY "${QIRVO_WINDOWS_RUNTIME_DIR}/" DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

find_program(QIRVO_WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
if(QIRVO_WINDEPLOYQT)
    # The QML modules come from the client's imports; the service needs Qt's SQLite driver,
    # which windeployqt finds through the Sql library it links.
    foreach(program IN LISTS installed_programs)
        install(CODE "
            execute_process(
                COMMAND \"${QIRVO_WINDEPLOYQT}\" --release --no-compiler-runtime
                    --qmldir \"${PROJECT_SOURCE_DIR}/client\"
                    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}.exe\"
                COMMAND_ERROR_IS_FATAL ANY)")
    endforeach()
else()
    message(WARNING "windeployqt not found: cmake --install lays out only the executables")
endif()
# The compiler's run-time libraries (vcruntime, msvcp) with the executables.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)
