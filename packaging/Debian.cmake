# The Debian package: CPack's DEB generator over the install rules (scripts/package runs it).
# Linked libraries are found by dpkg-shlibdeps; what the programs load by name at run time is
# listed here, since no tool can see it.
set(qirvo_runtime_packages
    # QML modules the screens import
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-window
    qml6-module-qtquick-layouts
    qml6-module-qtqml-workerscript
    qml6-module-qt5compat-graphicaleffects
    qml6-module-qtwebengine
    qml6-module-qtwebchannel
    # the service's database driver (a Qt plugin)
    libqt6sql6-sqlite
    # video playback (MpvLibrary loads libmpv.so.2)
    libmpv2
    # the service's narration and encoding, and the face of the subtitles and labels
    espeak-ng
    ffmpeg
    fonts-noto-cjk
    # "打开文件夹" opens the folder with xdg-open where no file manager answers on D-Bus
    xdg-utils)
list(JOIN qirvo_runtime_packages ", " qirvo_runtime_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qirvo)
set(CPACK_PACKAGE_VENDOR Qirvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qirvo packaging <packaging@qirvo.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QIRVO_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${qirvo_runtime_depends})
# Wayland sessions and Qt's own translated control texts; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a written text into a narrated picture-story video")
# The synopsis above is put before this; CPack indents the lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Qirvo makes an article or a chapter of a novel into a narrated picture-story
video: choose a picture style, a narrator voice, background music, a frame
size and subtitles, follow the work through the queue, refine single frames
and save the finished video.

The package includes qirvo-server, a local service that produces the media
on this computer; the desktop program starts it by itself when no service
answers.")
include(CPack)
