#include "export/WaveFile.h"
