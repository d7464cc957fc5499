# A .deb built with `cpack -G DEB` from a configured build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarnel maintainers")
set(CPACK_PACKAGE_CONTACT "Quarnel maintainers <maintainers@quarnel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sine-wave tone generator for the classroom")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Plays a pure sine tone at a chosen frequency and volume, draws its waveform,\nand saves it as a WAVE file.")
# Library dependencies come from dpkg-shlibdeps; CPack merges them with the list below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The captions are Japanese: without this font they render as boxes. Qt's own dialog texts
# come in Japanese from qt6-translations-l10n. libpulse is opened at the first play rather than
# linked, so dpkg-shlibdeps cannot see it: 0.99.1 is the version its symbols file gives for
# every function we call.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n, libpulse0 (>= 0.99.1)")
# Qt's Wayland plugin: without it a Wayland session falls back to Xwayland, where there is one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# Debian's permissions whatever the umask of the build: 0755 folders, 0644 control files.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
