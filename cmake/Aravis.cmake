# Aravis 0.8 (GenICam cameras) as the interface target mm_aravis. Its pkg-config file names
# libusb's development files as a private need that the shared library does not have, so the
# library is found directly and only GLib comes through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ARAVIS_GLIB REQUIRED IMPORTED_TARGET GLOBAL glib-2.0 gobject-2.0 gio-2.0)
find_path(ARAVIS_INCLUDE_DIR arv.h PATH_SUFFIXES aravis-0.8 REQUIRED)
find_library(ARAVIS_LIBRARY aravis-0.8 REQUIRED)
add_library(mm_aravis INTERFACE)
target_include_directories(mm_aravis INTERFACE ${ARAVIS_INCLUDE_DIR})
target_link_libraries(mm_aravis INTERFACE ${ARAVIS_LIBRARY} PkgConfig::ARAVIS_GLIB)
