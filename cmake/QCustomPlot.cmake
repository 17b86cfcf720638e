# QCustomPlot from Debian (libqcustomplot-dev); the Qt 5 build is libQCustomPlot.
find_path(QCustomPlot_INCLUDE_DIR qcustomplot.h REQUIRED)
find_library(QCustomPlot_LIBRARY NAMES QCustomPlot qcustomplot REQUIRED)
add_library(mm_qcustomplot INTERFACE)
target_include_directories(mm_qcustomplot SYSTEM INTERFACE ${QCustomPlot_INCLUDE_DIR})
target_link_libraries(mm_qcustomplot INTERFACE ${QCustomPlot_LIBRARY} Qt5::Widgets Qt5::PrintSupport)
target_compile_definitions(mm_qcustomplot INTERFACE QCUSTOMPLOT_USE_LIBRARY)
