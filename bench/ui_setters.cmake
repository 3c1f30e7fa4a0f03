# The toolkit setter benchmark draws with the Qt view when the GUI is built.
if(TARGET rodent_ui_qt)
  target_link_libraries(bench_ui_setters PRIVATE rodent_ui_qt)
  target_compile_definitions(bench_ui_setters PRIVATE RODENT_BENCH_QT=1)
endif()
