# With options configured (make run OPTIONS="..."), the boot report runs the image
# built with them, so that a build can be tried on the host platform before it is
# flashed. The tests keep the shipped build and their own options build.
if(NOT IMAGE_OPTIONS_ALL_DEFAULT)
  add_image_library(image_host_configured ${IMAGE_OPTIONS_CONFIGURED})
  set_property(TARGET serial-console-boot PROPERTY LINK_LIBRARIES image_host_configured)
endif()
