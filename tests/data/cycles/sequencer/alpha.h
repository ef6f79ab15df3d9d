#pragma once
#include "sequencer/beta.h"
