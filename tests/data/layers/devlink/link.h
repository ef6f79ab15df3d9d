#pragma once
#include "sequencer/engine.h"
