#include "playback/Playback.h"
