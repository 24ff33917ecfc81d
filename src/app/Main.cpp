#include "OrvaneInstallerApplication.h"

START_JUCE_APPLICATION (OrvaneInstallerApplication)
