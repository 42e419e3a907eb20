# Source lists of the KESTO core (audible, no GUI) and of the plug-in layer with its editor:
# every .cpp in the area folders belongs to its area.
file(GLOB KESTO_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/dsp/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pedals/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/presets/*.cpp)
file(GLOB KESTO_EDITOR_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/plugin/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp)
