# The scale benchmark draws the pages with the Qt view when the GUI is built.
if(TARGET rodent_ui_qt)
  target_link_libraries(bench_scale PRIVATE rodent_ui_qt)
  target_compile_definitions(bench_scale PRIVATE RODENT_BENCH_QT=1)
endif()
