/*
 * Starts the JUCE application, with VelkorLTCApplication as its application class.
 */
#include "app/VelkorLTCApplication.h"

START_JUCE_APPLICATION (VelkorLTCApplication)
