#include "playback/FakeAudioOutput.h"
