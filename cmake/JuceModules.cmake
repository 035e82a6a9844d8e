# The JUCE modules are compiled once into one static library; the program, the tests and the
# benchmarks all link it. Debian's JUCE uses the system codecs and image libraries.

pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    zlib flac vorbis vorbisenc vorbisfile ogg libpng libjpeg freetype2 fontconfig alsa)
find_package(OpenGL REQUIRED)

add_library(halvane_juce STATIC)

target_link_libraries(halvane_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_osc
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        PkgConfig::JUCE_SYSTEM_LIBS
        OpenGL::GL
        ${CMAKE_DL_LIBS}
        Threads::Threads
        rt)

set(HALVANE_JUCE_DEFINITIONS
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_XRANDR=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_APPLICATION_NAME_STRING="HalvaneViewer"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
target_compile_definitions(halvane_juce PUBLIC ${HALVANE_JUCE_DEFINITIONS})

# Consumers need the modules' include paths and module flags without compiling the modules again.
target_include_directories(halvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:halvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(halvane_juce INTERFACE
    $<TARGET_PROPERTY:halvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(halvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
