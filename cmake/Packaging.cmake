# KESTO as a Linux citizen: the app's icon (installed and compiled in for its window), the
# desktop entry, the AppStream metadata, the manual pages, kesto-render's bash completion,
# and `make package`: a Debian package of all of it under /usr, built by CPack.
# Included at the end of the top-level CMakeLists.txt, after every target is defined.

get_target_property(KESTO_APP_ID KESTO JUCE_BUNDLE_ID) # org.orvane.kesto: the desktop's id too
set(KESTO_LINUX_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/linux")
set(KESTO_ICON_DIR "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons")
set(KESTO_PACKAGE_DIR "${CMAKE_CURRENT_BINARY_DIR}/package-files")

# The window takes the 32 px icon for the title bar the framework draws and the 128 px one
# for the window manager; every size tools/icon/make_icons.py renders is installed.
juce_add_binary_data(kesto_icon HEADER_NAME KestoIcon.h NAMESPACE KestoIcon
  SOURCES "${KESTO_ICON_DIR}/kesto_32.png" "${KESTO_ICON_DIR}/kesto_128.png")
target_link_libraries(KESTO PRIVATE kesto_icon)

# The newest release in the metadata is the version being built: it dates the manual pages
# and writes the package's changelog.
file(READ "${KESTO_LINUX_DIR}/kesto.metainfo.xml.in" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "resources/linux/kesto.metainfo.xml.in lists no release")
endif()
set(KESTO_RELEASE_DATE "${CMAKE_MATCH_2}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest release in resources/linux/kesto.metainfo.xml.in is ${CMAKE_MATCH_1}; "
                      "add a <release> for ${PROJECT_VERSION}, the version project() gives")
endif()

configure_file("${KESTO_LINUX_DIR}/kesto.metainfo.xml.in" "${KESTO_PACKAGE_DIR}/${KESTO_APP_ID}.metainfo.xml" @ONLY)
configure_file("${KESTO_LINUX_DIR}/KESTO.1.in" "${KESTO_PACKAGE_DIR}/KESTO.1" @ONLY)

# The copyright file carries the fonts' licence text, taken from the fonts' own licence
# file and indented as a Debian copyright file wants it (an empty line is " .").
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/OFL-JetBrainsMono.txt" ofl)
string(FIND "${ofl}" "---" start)
string(SUBSTRING "${ofl}" ${start} -1 ofl)
string(STRIP "${ofl}" ofl)
string(REGEX REPLACE "[ \t\r]+\n" "\n" ofl "${ofl}")
string(REGEX REPLACE "\n\n+" "\n.\n" ofl "${ofl}")
string(REPLACE "\n" "\n " KESTO_OFL_TEXT " ${ofl}")
configure_file("${KESTO_LINUX_DIR}/copyright.in" "${KESTO_PACKAGE_DIR}/copyright" @ONLY)

# A native package's changelog: one entry per release would go here; this one names the
# version being built.
execute_process(COMMAND date -u -R -d "${KESTO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u +%s -d "${KESTO_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${KESTO_PACKAGE_DIR}/changelog"
  "kesto (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}: see ${KESTO_HOMEPAGE}\n\n"
  " -- ORVANE <${KESTO_CONTACT}>  ${changelog_date}\n")

# Manual pages are installed compressed, as Debian wants them, and dated by the release.
# kesto-render's is written by
# help2man from its own --help (tools/render/kesto-render.h2m adds the report fields, the exit
# status and the examples), so its options cannot differ from what the program says.
find_program(KESTO_GZIP gzip REQUIRED)
set(KESTO_MAN_PAGES "${KESTO_PACKAGE_DIR}/KESTO.1.gz")
add_custom_command(OUTPUT "${KESTO_PACKAGE_DIR}/KESTO.1.gz"
  COMMAND "${KESTO_GZIP}" -9nkf "${KESTO_PACKAGE_DIR}/KESTO.1"
  DEPENDS "${KESTO_LINUX_DIR}/KESTO.1.in" VERBATIM)
if(TARGET kesto-render)
  find_program(KESTO_HELP2MAN help2man REQUIRED)
  set(h2m "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/kesto-render.h2m")
  add_custom_command(OUTPUT "${KESTO_PACKAGE_DIR}/kesto-render.1" "${KESTO_PACKAGE_DIR}/kesto-render.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${release_epoch}
            "${KESTO_HELP2MAN}" --no-info --section 1 --version-string "${PROJECT_VERSION}"
            --name "run audio files through the KESTO pedalboard" --include "${h2m}"
            --output "${KESTO_PACKAGE_DIR}/kesto-render.1" $<TARGET_FILE:kesto-render>
    COMMAND "${KESTO_GZIP}" -9nkf "${KESTO_PACKAGE_DIR}/kesto-render.1"
    DEPENDS kesto-render "${h2m}" VERBATIM)
  list(APPEND KESTO_MAN_PAGES "${KESTO_PACKAGE_DIR}/kesto-render.1.gz")
endif()
add_custom_command(OUTPUT "${KESTO_PACKAGE_DIR}/changelog.gz"
  COMMAND "${KESTO_GZIP}" -9nkf "${KESTO_PACKAGE_DIR}/changelog"
  DEPENDS "${KESTO_LINUX_DIR}/kesto.metainfo.xml.in" VERBATIM)
add_custom_target(kesto_package_files ALL DEPENDS ${KESTO_MAN_PAGES} "${KESTO_PACKAGE_DIR}/changelog.gz")

# Installation, beside the top-level rules' folders (KESTO_INSTALL_BINDIR, ..._VST3DIR,
# ..._LV2DIR): the standard layout puts the data under PREFIX/share; KESTO_INSTALL_LAYOUT=user
# (`make install` as a user) under ~/.local/share, where the desktop, man and bash look for it.
install(CODE [[
  if("$ENV{KESTO_INSTALL_LAYOUT}" STREQUAL "user")
    set(KESTO_INSTALL_DATADIR ".local/share")
  else()
    set(KESTO_INSTALL_DATADIR "share")
  endif()
]])
# The desktop entry starts the program by its full path: ~/.local/bin (or a prefix's bin) is
# often not on the desktop session's PATH.
install(CODE "
  set(KESTO_APP_ID \"${KESTO_APP_ID}\")
  set(KESTO_APP_EXEC \"\${CMAKE_INSTALL_PREFIX}/\${KESTO_INSTALL_BINDIR}/KESTO\")
  configure_file(\"${KESTO_LINUX_DIR}/kesto.desktop.in\" \"${KESTO_PACKAGE_DIR}/${KESTO_APP_ID}.desktop\" @ONLY)
")
install(FILES "${KESTO_PACKAGE_DIR}/${KESTO_APP_ID}.desktop" DESTINATION "\${KESTO_INSTALL_DATADIR}/applications")
install(FILES "${KESTO_PACKAGE_DIR}/${KESTO_APP_ID}.metainfo.xml" DESTINATION "\${KESTO_INSTALL_DATADIR}/metainfo")
file(GLOB icons CONFIGURE_DEPENDS "${KESTO_ICON_DIR}/kesto_*.png")
foreach(icon ${icons})
  string(REGEX REPLACE ".*kesto_([0-9]+)\\.png$" "\\1" size "${icon}")
  install(FILES "${icon}" RENAME "${KESTO_APP_ID}.png"
    DESTINATION "\${KESTO_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${KESTO_ICON_DIR}/kesto.svg" RENAME "${KESTO_APP_ID}.svg"
  DESTINATION "\${KESTO_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES ${KESTO_MAN_PAGES} DESTINATION "\${KESTO_INSTALL_DATADIR}/man/man1")
if(TARGET kesto-render)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/kesto-render.bash-completion" RENAME kesto-render
    DESTINATION "\${KESTO_INSTALL_DATADIR}/bash-completion/completions")
endif()
install(FILES "${KESTO_PACKAGE_DIR}/copyright" DESTINATION "\${KESTO_INSTALL_DATADIR}/doc/kesto")
install(FILES "${KESTO_PACKAGE_DIR}/changelog.gz" DESTINATION "\${KESTO_INSTALL_DATADIR}/doc/kesto")

# The plug-ins' shared objects are modules that hosts open, not programs: installed without
# the execute bit. `cmake --install --strip` (and the package) strips them and the programs
# as Debian does, dropping the compiler's notes too.
install(CODE "set(KESTO_STRIP \"${CMAKE_STRIP}\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB_RECURSE plugins "${root}/${KESTO_INSTALL_VST3DIR}/KESTO.vst3/*.so"
                            "${root}/${KESTO_INSTALL_LV2DIR}/KESTO.lv2/*.so")
  if(plugins)
    file(CHMOD ${plugins} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(f ${plugins} "${root}/${KESTO_INSTALL_BINDIR}/KESTO" "${root}/${KESTO_INSTALL_BINDIR}/kesto-render")
      if(EXISTS "${f}")
        execute_process(COMMAND "${KESTO_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${f}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])

# `make package`: kesto_<version>_amd64.deb in the build folder, installing into /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesto)
set(CPACK_PACKAGE_VENDOR ORVANE)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "ORVANE <${KESTO_CONTACT}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see /usr as their prefix (the desktop entry's command is written from it)
# and the staging folder as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "effects pedalboard: standalone app, LV2 and VST3 plug-ins")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
KESTO is an audio effect shaped as a guitar pedalboard, with a Spanish
interface. Six pedals sit in a chain whose order you change by dragging
them: BRASA (drive), POLVO (worn tape), MAREA (chorus), GRAVEDAD (pitch
shifter), REBOTE (ping-pong echo) and NIEBLA (reverb). A four-band EQ
limits the effect to the bands you choose, three tempo-synced LFOs move
any knob, and the magic randomiser builds a whole new sound in one press.

This package holds the standalone application (JACK or ALSA), the LV2 and
VST3 plug-ins, and kesto-render, which runs audio files through the same
effect from the command line.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries when a window opens, not through the linker, so
# dpkg-shlibdeps cannot see them; it opens the JACK library too, when it is there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package and the documentation as a user meets them (label "package", under a minute):
# tests/package/check-package.sh.
if(KESTO_BUILD_TESTS AND TARGET kesto-render)
  set(check "${CMAKE_CURRENT_SOURCE_DIR}/tests/package/check-package.sh")
  add_test(NAME package.deb_lists_extracts_runs_and_passes_lintian
    COMMAND bash "${check}" deb "${CMAKE_BINARY_DIR}" $<CONFIG> "${PROJECT_VERSION}" "${KESTO_LV2_URI}")
  add_test(NAME package.man_pages_and_bash_completion
    COMMAND bash "${check}" docs "${CMAKE_BINARY_DIR}" $<TARGET_FILE:kesto-render>
            "${CMAKE_CURRENT_SOURCE_DIR}/tools/render/kesto-render.bash-completion")
  add_test(NAME package.make_install_user_and_prefix_layouts
    COMMAND bash "${check}" install "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_tests_properties(package.deb_lists_extracts_runs_and_passes_lintian package.man_pages_and_bash_completion
    package.make_install_user_and_prefix_layouts PROPERTIES LABELS package TIMEOUT 600)
  # The packaged app opens a window on the display the window tests read.
  set_tests_properties(package.deb_lists_extracts_runs_and_passes_lintian PROPERTIES RUN_SERIAL TRUE)
endif()
