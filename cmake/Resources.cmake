# The compiled-in skin: fonts, pedal pictures, board picture and geometry file,
# looked up at run time by resource name (file name with "." as "_" and no "-").
file(GLOB KESTO_RESOURCE_FILES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/*.ttf
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/skin/*.png
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/skin/meta.json)
list(SORT KESTO_RESOURCE_FILES)

if(KESTO_RESOURCE_FILES)
  juce_add_binary_data(kesto_resources NAMESPACE BinaryData SOURCES ${KESTO_RESOURCE_FILES})
  # The generator only reruns when its file list is rewritten, which happens at
  # configure time: make a changed resource reconfigure.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTO_RESOURCE_FILES})
endif()
