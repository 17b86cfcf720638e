# OpenCV from Debian's per-module packages (libopencv-<module>-dev). Those packages carry the
# headers and libraries but not OpenCVConfig.cmake, so the imported target is put together here.
set(MM_OPENCV_MODULES core imgproc imgcodecs features2d calib3d flann stitching)
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(mm_opencv INTERFACE)
target_include_directories(mm_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIR})
foreach(module IN LISTS MM_OPENCV_MODULES)
    find_library(OpenCV_${module}_LIBRARY opencv_${module} REQUIRED)
    target_link_libraries(mm_opencv INTERFACE ${OpenCV_${module}_LIBRARY})
endforeach()
