# `cmake --install` puts the two programs in bin/, and the window's icon and
# desktop entry where desktops look for them. Included last, once every
# program target is defined.
include(GNUInstallDirs)

if(TARGET arflow)
  install(TARGETS arflow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES app/icon/arflow.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  install(FILES app/arflow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(TARGET arflow_cli)
  install(TARGETS arflow_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
