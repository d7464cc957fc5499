#include "playback/PulseAudioOutput.h"
