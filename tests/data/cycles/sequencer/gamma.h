#pragma once
// Includes the loop without being on it.
#include "sequencer/alpha.h"
