# `cmake --install` puts the two programs in bin/, the reader program in
# libexec/arflow/, the drawing library of arflow-cli in lib/arflow/, and the
# window's icon and desktop entry where desktops look for them. The rules are made when the top directory is done,
# so that every program target is known by then, wherever its
# add_subdirectory stands.
include(GNUInstallDirs)

function(arflow_install_programs)
  if(TARGET arflow)
    install(TARGETS arflow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/app/icon/arflow.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
    install(FILES ${PROJECT_SOURCE_DIR}/app/arflow.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  endif()
  if(TARGET arflow_cli)
    install(TARGETS arflow_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # The reader of GDF and EEGLAB files, which the programs start from there.
  if(TARGET arflow_reader)
    install(TARGETS arflow_reader RUNTIME DESTINATION ${ARFLOW_READER_INSTALL_DIR})
  endif()
  # The drawing of --plot, which arflow-cli loads from there.
  if(TARGET arflow_cli_plot)
    install(TARGETS arflow_cli_plot LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/arflow)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL arflow_install_programs)
